// com2tcp: bridges a serial device to a TCP connection (see docs/bridge.md).
#include "platform/com2tcp/Bridge.h"
#include "platform/com2tcp/BridgeOptions.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    BridgeOptions options;
    std::string error;
    if (!BridgeOptions::Parse(argc, argv, options, &error)) {
        std::fprintf(stderr, "com2tcp: %s\n%s", error.c_str(), BridgeOptions::Usage());
        return 2;
    }
    if (options.help) {
        std::fputs(BridgeOptions::Usage(), stdout);
        return 0;
    }
    Bridge bridge(std::move(options));
    if (!bridge.Run(&error)) {
        std::fprintf(stderr, "com2tcp: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
