/*
 * Keeps totals for one port's bridge across its restarts and hands them to other programs as a
 * one-line file. A supervisor calls Started when a run begins, feeds its report lines to Apply and
 * calls Ended when the run is over; Figures takes a snapshot. PublishLinkFigures writes that
 * snapshot to a path derived from the port's name, where ReadLinkFigures finds and checks it. A
 * run gets a fresh BridgeLink, while the restart and reconnect counts live beside it and carry on.
 */
#include "vports/BridgeFigures.h"

#include "core/AtomicFile.h"
#include "platform/vspd/vspdport.h"
#include "protocols/bridge/ReportLine.h"
#include "protocols/locks/BridgeLock.h"
#include "vports/VirtualPairDriver.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <unistd.h>

namespace {

constexpr char FiguresEvent[] = "link";
constexpr char FiguresSuffix[] = ".link";

// With ok given, the whole text must be one decimal number that fits 64 bits: "12x" returns 12 but
// sets ok to false, and empty text or a minus sign fails too.
std::uint64_t Number(std::string_view text, bool* ok = nullptr)
{
    std::uint64_t value = 0;
    const auto [rest, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ok) {
        *ok = !text.empty() && status == std::errc() && rest == text.data() + text.size();
    }
    return value;
}

// Each word here must also stand in LinkStateWords, or ParseLinkFigures would refuse the line that
// FormatLinkFigures made from it.
const char* StateWord(LinkState state)
{
    switch (state) {
    case LinkState::Starting:
    case LinkState::Connecting:
        return "connecting";
    case LinkState::Retrying:
        return "failed";
    case LinkState::Listening:
        return "listening";
    case LinkState::Connected:
        return "connected";
    case LinkState::Ended:
        break;
    }
    return "stopped";
}

} // namespace

// The new link counts from zero and the totals supply the earlier bytes: 500 kept from ended runs
// and 200 reported by this one give 700. Ended must come before the next Started, since replacing
// the link drops counts not yet added.
void BridgeFigures::Started(pid_t pid, std::time_t now)
{
    if (m_started) {
        ++m_restarts;
    }
    m_started = true;
    m_link = BridgeLink();
    m_agreed = false;
    m_pid = pid;
    m_changedAt = now;
}

void BridgeFigures::Apply(const ReportLine& line, std::time_t now, std::int64_t nowMs)
{
    // Taken before the line is applied, because that call may move the link out of Connected and
    // the old state would be gone.
    const bool wasUp = m_link.State() == LinkState::Connected;
    (void)m_link.Apply(line, now, nowMs);
    if (line.event == "connected" || line.event == "accepted") {
        // m_linkedBefore outlives a restart, so the first link of a second run counts as a
        // reconnect; only the very first link does not.
        if (std::exchange(m_linkedBefore, true)) {
            ++m_reconnects;
        }
    } else if (line.event == "rfc2217" && line.Field("state") == "agreed") {
        m_agreed = true;
    } else if (wasUp && m_link.State() != LinkState::Connected) {
        m_agreed = false; // the agreement was the connection's
    }
}

void BridgeFigures::Ended(std::time_t now)
{
    m_sentBefore += m_link.FromDevice();
    m_receivedBefore += m_link.ToDevice();
    m_link.MarkEnded(now);
    m_agreed = false;
    m_pid = 0;
    m_changedAt = now;
}

LinkFigures BridgeFigures::Figures() const
{
    LinkFigures figures;
    figures.state = StateWord(m_link.State());
    figures.peer = m_link.Peer();
    figures.sentBytes = m_sentBefore + m_link.FromDevice();
    figures.receivedBytes = m_receivedBefore + m_link.ToDevice();
    figures.reconnects = m_reconnects;
    figures.restarts = m_restarts;
    // A run that has reported nothing yet began its state when it started.
    figures.lastChange = std::max(m_changedAt, m_link.Since());
    figures.rfc2217Agreed = m_agreed;
    figures.bridgePid = m_pid;
    return figures;
}

std::string FormatLinkFigures(const LinkFigures& figures)
{
    const std::string sent = std::to_string(figures.sentBytes);
    const std::string received = std::to_string(figures.receivedBytes);
    const std::string reconnects = std::to_string(figures.reconnects);
    const std::string restarts = std::to_string(figures.restarts);
    const std::string since = std::to_string(figures.lastChange);
    const std::string pid = std::to_string(figures.bridgePid);
    return FormatReportLine(FiguresEvent, {{"state", figures.state},
                                           {"sent", sent},
                                           {"received", received},
                                           {"reconnects", reconnects},
                                           {"restarts", restarts},
                                           {"since", since},
                                           {"rfc2217", figures.rfc2217Agreed ? "agreed" : "no"},
                                           {"bridge-pid", pid},
                                           {"peer", figures.peer}});
}

bool ParseLinkFigures(std::string_view text, LinkFigures& figures)
{
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    ReportLine line;
    if (!ParseReportLine(text, line) || line.event != FiguresEvent) {
        return false;
    }
    LinkFigures read;
    read.state = line.Field("state");
    bool known = false;
    for (const std::string_view word : LinkStateWords) {
        known = known || read.state == word;
    }
    // Each number reports into its own slot, and one bad slot refuses the whole line. The peer is
    // taken unchecked, and any rfc2217 word but "agreed" reads as no agreement.
    bool ok[6] = {};
    read.sentBytes = Number(line.Field("sent"), &ok[0]);
    read.receivedBytes = Number(line.Field("received"), &ok[1]);
    read.reconnects = Number(line.Field("reconnects"), &ok[2]);
    read.restarts = Number(line.Field("restarts"), &ok[3]);
    read.lastChange = static_cast<std::time_t>(Number(line.Field("since"), &ok[4]));
    const std::uint64_t pid = Number(line.Field("bridge-pid"), &ok[5]);
    // A PID too large for pid_t becomes 0, no running bridge, and the line is still accepted. A
    // plain cast would turn 4294967295 into -1, which kill takes as every process it may signal.
    read.bridgePid = pid <= static_cast<std::uint64_t>(INT_MAX) ? static_cast<pid_t>(pid) : 0;
    read.rfc2217Agreed = line.Field("rfc2217") == "agreed";
    read.peer = line.Field("peer");
    for (const bool field : ok) {
        known = known && field;
    }
    if (!known) {
        return false;
    }
    // Assigned only after the checks, so a refused line leaves the caller's figures untouched.
    figures = std::move(read);
    return true;
}

std::optional<std::string> LinkFiguresPath(std::string_view portName)
{
    const std::string peer = peerName(portName);
    char portDirectory[PATH_MAX];
    if (!VspdIsValidPortName(peer.data(), peer.size()) ||
        VspdPortDirectory(portDirectory, sizeof portDirectory) == 0) {
        return std::nullopt;
    }
    std::string path = PairEndLockPath(portDirectory, peer);
    // Swaps the lock file's extension for .link. The search runs from the end because the .bridges
    // folder has a dot in its name too.
    return path.substr(0, path.rfind('.')) + FiguresSuffix;
}

bool PublishLinkFigures(std::string_view portName, const LinkFigures& figures, std::string* error)
{
    const auto path = LinkFiguresPath(portName);
    if (!path) {
        *error = "no figures file for port " + std::string(portName);
        return false;
    }
    return WriteRuntimeFileAtomically(*path, FormatLinkFigures(figures), error);
}

std::optional<LinkFigures> ReadLinkFigures(std::string_view portName)
{
    const auto path = LinkFiguresPath(portName);
    std::string text;
    std::string error;
    LinkFigures figures;
    if (!path || !ReadWholeFile(*path, text, &error) || !ParseLinkFigures(text, figures)) {
        return std::nullopt;
    }
    return figures;
}

void ForgetLinkFigures(std::string_view portName)
{
    if (const auto path = LinkFiguresPath(portName)) {
        (void)unlink(path->c_str());
    }
}
