/*
 * Turns the report lines of one bridge run into a link state, figures and a limited stream of log
 * notices. Apply chooses the work by the event's name: it updates the fields, moves the state
 * through Enter, records errors through Fail and sends notices through Limit, except the one for
 * an error line, which is not held back. MarkEnded closes the run, and Apply ignores lines that
 * come after it.
 */
#include "vports/BridgeLink.h"

#include "protocols/bridge/ReportLine.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace {

// At most this many notices in a row, then one every NoticePeriodMs.
constexpr double NoticeBurst = 10;
constexpr double NoticePeriodMs = 6000;

std::uint64_t Number(std::string_view text)
{
    std::uint64_t value = 0;
    (void)std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Caps instead of wrapping: 4294967296 becomes 4294967295, where a plain cast would give 0.
unsigned Small(std::string_view text)
{
    return static_cast<unsigned>(std::min<std::uint64_t>(Number(text), 0xFFFFFFFFu));
}

} // namespace

std::optional<LinkNotice> BridgeLink::Apply(const ReportLine& line, std::time_t now,
                                            std::int64_t nowMs)
{
    using Kind = LinkNotice::Kind;
    const std::string_view event = line.event;
    if (m_state == LinkState::Ended) {
        return std::nullopt;
    }
    if (event == "counters") {
        m_fromDevice = Number(line.Field("from-device"));
        m_toDevice = Number(line.Field("to-device"));
        m_reconnects = Small(line.Field("reconnects"));
        return std::nullopt;
    }
    if (event == "listening") {
        // Remembered for the rest of the run: later failed and lost lines use it to tell a server
        // from a client.
        m_server = true;
        Enter(LinkState::Listening, now);
        const unsigned port = Small(line.Field("port"));
        return Limit({Kind::Listening, {}, {}, port}, nowMs);
    }
    if (event == "connecting") {
        m_peer = line.Field("peer");
        Enter(LinkState::Connecting, now);
        return std::nullopt;
    }
    if (event == "connected" || event == "accepted") {
        m_peer = line.Field("peer");
        // A link that came up ends the series, so the same failure after it is told again.
        m_seriesReason.clear();
        const unsigned retries = Small(line.Field("retries"));
        m_retries = 0;
        Enter(LinkState::Connected, now);
        const bool again = std::exchange(m_wasConnected, true);
        return Limit(
            {event == "connected" ? Kind::Connected : Kind::Accepted, m_peer, {}, retries, again},
            nowMs);
    }
    if (event == "waiting") {
        return Limit({Kind::Waiting, std::string(line.Field("peer")), {}}, nowMs);
    }
    if (event == "failed") {
        const std::string reason(line.Field("reason"));
        Fail(reason, now);
        m_retries = Small(line.Field("retries"));
        if (!m_server) {
            m_peer = line.Field("peer");
            Enter(LinkState::Retrying, now);
        }
        if (reason == m_seriesReason) {
            return std::nullopt;
        }
        // Stored before Limit decides, so a notice held back there is not tried again for the same
        // reason, only counted as skipped.
        m_seriesReason = reason;
        return Limit({Kind::Failed, std::string(line.Field("peer")), reason}, nowMs);
    }
    if (event == "lost") {
        const std::string reason(line.Field("reason"));
        Fail(reason, now);
        m_seriesReason.clear();
        const std::string peer(line.Field("peer"));
        // A server waits for the next client; a client starts its next series.
        Enter(m_server ? LinkState::Listening : LinkState::Connecting, now);
        return Limit({Kind::Lost, peer, reason}, nowMs);
    }
    if (event == "error") {
        Fail(line.Field("reason"), now);
        m_exitExplained = true;
        // Always told: it is the last thing this bridge says.
        LinkNotice notice{Kind::Exited, {}, m_lastError};
        notice.skipped = std::exchange(m_skipped, 0);
        return notice;
    }
    return std::nullopt;
}

void BridgeLink::MarkEnded(std::time_t now, const std::string& why)
{
    if (!why.empty()) {
        Fail(why, now);
    }
    Enter(LinkState::Ended, now);
}

void BridgeLink::Fail(std::string_view reason, std::time_t now)
{
    m_lastError = reason;
    m_lastErrorAt = now;
}

// Entering the current state again keeps m_since, so it shows when the state began and not the
// latest report.
void BridgeLink::Enter(LinkState state, std::time_t now)
{
    if (state != m_state) {
        m_state = state;
        m_since = now;
    }
}

// Each notice costs 1 from an allowance that regains 1 every 6000 ms, up to 10. After ten notices
// at one instant the eleventh is skipped; 3000 ms later the allowance is 0.5 and another is
// skipped; at 6000 ms it is 1, so the next one passes and carries skipped = 2.
std::optional<LinkNotice> BridgeLink::Limit(LinkNotice notice, std::int64_t nowMs)
{
    if (m_allowance < 0) {
        m_allowance = NoticeBurst;
    } else {
        m_allowance = std::min(
            NoticeBurst, m_allowance + static_cast<double>(nowMs - m_allowanceMs) / NoticePeriodMs);
    }
    m_allowanceMs = nowMs;
    if (m_allowance < 1) {
        ++m_skipped;
        return std::nullopt;
    }
    m_allowance -= 1;
    notice.skipped = std::exchange(m_skipped, 0);
    return notice;
}
