#pragma once

#include <cstdint>
#include <string>

// What the command line asks for:
//   com2tcp [--telnet] <device path> <host> <port>   connect to host:port (client)
//   com2tcp [--telnet] <device path> <port>          listen on port, all addresses (server)
struct BridgeOptions
{
    bool telnet = false;
    bool help = false;
    std::string devicePath;
    std::string host; // empty in server mode
    // 1 to 65535; in server mode 0 asks for any free port (the bridge prints the one it got).
    std::uint16_t port = 0;

    bool ServerMode() const { return host.empty(); }

    // Fills options from argv; false with a one-line reason on a usage error.
    [[nodiscard]] static bool Parse(int argc, const char* const* argv, BridgeOptions& options,
                                    std::string* error = nullptr);

    static const char* Usage();
};
