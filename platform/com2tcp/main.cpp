// com2tcp: bridges a serial device to a TCP connection (see docs/bridge.md).
#include "core/CommandLine.h"
#include "platform/com2tcp/Bridge.h"
#include "platform/com2tcp/BridgeOptions.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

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
    if (options.reportFd < 0) {
        // A person at a terminal reads the readable lines on standard error instead.
        options.reportFd = isatty(STDOUT_FILENO) ? -1 : STDOUT_FILENO;
    } else if (fcntl(options.reportFd, F_GETFD) < 0) {
        return cmdline::Answer(cmdline::Outcome::Error, "com2tcp", BridgeOptions::Usage(),
                               "report descriptor " + std::to_string(options.reportFd) +
                                   " is not open");
    }
    Bridge bridge(std::move(options));
    return bridge.Run() ? 0 : 1;
}
