// com2tcp: bridges a serial device to a TCP connection (see docs/bridge.md).
#include "core/CommandLine.h"
#include "platform/com2tcp/Bridge.h"
#include "platform/com2tcp/BridgeOptions.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    BridgeOptions options;
    std::string error;
    if (!BridgeOptions::Parse(argc, argv, options, &error)) {
        return cmdline::Answer(cmdline::Outcome::Error, "com2tcp", BridgeOptions::Usage(), error);
    }
    if (options.help || options.version) {
        return cmdline::Answer(options.help ? cmdline::Outcome::Help : cmdline::Outcome::Version,
                               "com2tcp", BridgeOptions::Usage(), error);
    }
    Bridge bridge(std::move(options));
    if (!bridge.Run(&error)) {
        std::fprintf(stderr, "com2tcp: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
