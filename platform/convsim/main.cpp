// convsim: emulated serial device servers on loopback, for tests, benchmarks and the
// demonstration. Run "convsim --help" for its options.
#include "core/Ipv4Text.h"
#include "platform/convsim/ConvsimOptions.h"
#include "platform/convsim/Emulator.h"

#include <cstdio>
#include <string>

// Returns 1 when the emulator cannot start or its run fails, and 0 after a run that ends normally.
// Any outcome of the options other than Run ends here, before a socket is opened.
int main(int argc, char** argv)
{
    convsim::ConvsimOptions options;
    std::string error;
    const cmdline::Outcome outcome = convsim::ParseOptions(argc, argv, &options, &error);
    if (outcome != cmdline::Outcome::Run) {
        return cmdline::Answer(outcome, "convsim", convsim::UsageText().c_str(), error);
    }
    convsim::Emulator emulator(options);
    if (!emulator.Start(&error)) {
        std::fprintf(stderr, "convsim: %s\n", error.c_str());
        return 1;
    }
    const std::uint32_t last = options.firstIp + static_cast<std::uint32_t>(options.count) - 1;
    std::printf("convsim: ready: %d device(s) at %s to %s, protocol port %u\n", options.count,
                netaddr::FormatIpv4(options.firstIp).c_str(), netaddr::FormatIpv4(last).c_str(),
                emulator.ProtocolPort());
    // Into a pipe stdout is fully buffered, so without the flush a program waiting for the ready
    // line would not see it while Run is working.
    std::fflush(stdout);
    if (!emulator.Run(&error)) {
        std::fprintf(stderr, "convsim: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
