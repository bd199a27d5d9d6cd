#pragma once

#include <cstdint>
#include <string>

// What the command line asks for:
//   com2tcp [--telnet [--no-rfc2217]] <device path> <host> <port>   connect (client)
//   com2tcp [--telnet [--no-rfc2217]] <device path> <port>          listen (server)
// --report-fd N sends the link reports to descriptor N instead of standard output;
// --no-direct relays a pair end through the pair daemon; --low-latency keeps the bridge
// awake for a moment after each event.
struct BridgeOptions
{
    bool telnet = false;
    // With telnet: offer the Com Port Control Option (RFC 2217) on each connection.
    bool rfc2217 = true;
    // On a pair's peer end: relay the application's end directly (DirectPath).
    bool direct = true;
    // Polls for a short while after each event before it sleeps (WatchSet::PollBeforeSleep).
    bool lowLatency = false;
    bool help = false;
    bool version = false;
    int reportFd = -1; // -1: standard output, unless that is a terminal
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
