#pragma once

#include "vports/BridgeLink.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

struct ReportLine;

// What a port's bridge has done since its supervisor first started it: the link as the
// running bridge reports it, and totals that a restart of the bridge does not reset
// (a monitoring system takes a counter that drops for a reset, and would lose the bytes
// of the run that ended).
struct LinkFigures
{
    // "connecting", "connected", "listening", "failed" or "stopped".
    std::string state;
    std::string peer;                // HOST:PORT, empty while a server waits for its first client
    std::uint64_t sentBytes = 0;     // read from the device and sent to the network
    std::uint64_t receivedBytes = 0; // received from the network and written to the device
    std::uint64_t reconnects = 0;    // links made after the first one
    std::uint64_t restarts = 0;      // starts of the bridge after the first one
    std::time_t lastChange = 0;      // when the state began (wall clock)
    bool rfc2217Agreed = false;      // the peer agreed to the Com Port Control Option
    pid_t bridgePid = 0;             // the running bridge, 0 between two runs

    [[nodiscard]] bool Up() const { return state == "connected"; }
};

// The words of LinkFigures::state, in the order a state-set metric lists them.
inline constexpr std::string_view LinkStateWords[] = {"connecting", "connected", "listening",
                                                      "failed", "stopped"};

class BridgeFigures
{
public:
    // A run of the bridge began with process pid.
    void Started(pid_t pid, std::time_t now);
    // One report line of the running bridge.
    void Apply(const ReportLine& line, std::time_t now, std::int64_t nowMs);
    // The run ended; its bytes stay in the totals.
    void Ended(std::time_t now);

    [[nodiscard]] LinkFigures Figures() const;

private:
    BridgeLink m_link;
    bool m_started = false;
    bool m_linkedBefore = false;
    bool m_agreed = false;
    pid_t m_pid = 0;
    std::uint64_t m_sentBefore = 0; // the bytes of the runs that ended
    std::uint64_t m_receivedBefore = 0;
    std::uint64_t m_reconnects = 0;
    std::uint64_t m_restarts = 0;
    std::time_t m_changedAt = 0; // the last start or end
};

// The figures as one report line ("link state=connected peer=... sent=..."), the form
// in which a supervisor leaves them beside the port's bridge lock for `pelrinctl ports`.
[[nodiscard]] std::string FormatLinkFigures(const LinkFigures& figures);
// False when text is not such a line.
[[nodiscard]] bool ParseLinkFigures(std::string_view text, LinkFigures& figures);

// Where the supervisor of a port's bridge leaves its figures: beside the lock of the
// port's pair end, <port directory>/.bridges/CON5.link; none for a name that is no port's.
[[nodiscard]] std::optional<std::string> LinkFiguresPath(std::string_view portName);
// Writes them there (atomically: a reader sees the old or the new line); false with
// *error saying why.
[[nodiscard]] bool PublishLinkFigures(std::string_view portName, const LinkFigures& figures,
                                      std::string* error);
// Takes them away when the supervisor ends.
void ForgetLinkFigures(std::string_view portName);
// What the supervisor of the port left there; none when nothing readable is there.
[[nodiscard]] std::optional<LinkFigures> ReadLinkFigures(std::string_view portName);
