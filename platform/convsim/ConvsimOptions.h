#pragma once

#include "core/CommandLine.h"

#include <cstdint>
#include <string>

namespace convsim {

struct ConvsimOptions
{
    int count = 0;
    std::uint32_t firstIp = 0x7F000101; // 127.0.1.1
    std::string stateDir;               // empty: state lives in memory only
    double loss = 0.0;
    std::uint16_t httpPort = 0; // 0: no status page
    std::uint16_t port = 0;     // the protocol port; 0: a free one
    // The factory local port of every device; 0 lets each device take a free port
    // and record it in its settings.
    std::uint16_t localPort = 4001;
    int resetMs = 2000;
    std::string password = "admin";
};

// Reads the command line. The protocol port comes from --port, else PELRIN_DEVICE_PORT,
// else the protocol's default.
[[nodiscard]] cmdline::Outcome ParseOptions(int argc, char** argv, ConvsimOptions* options,
                                            std::string* error);

[[nodiscard]] std::string UsageText();

// Most devices one emulator runs.
constexpr int MaxDevices = 10000;

} // namespace convsim
