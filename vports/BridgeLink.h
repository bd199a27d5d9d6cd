#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

struct ReportLine;

// What a port's link is doing, as its bridge's reports tell it.
enum class LinkState
{
    Starting,   // started, nothing reported yet
    Listening,  // server: waiting for a client
    Connecting, // client: trying, no attempt failed yet
    Retrying,   // client: attempts fail, it keeps trying
    Connected,
    Ended, // the bridge is gone
};

// A change worth a line in the port log.
struct LinkNotice
{
    enum class Kind
    {
        Listening, // port
        Connected, // peer, retries (client)
        Accepted,  // peer (server)
        Waiting,   // peer (server): a client waits while another is served
        Failed,    // peer, reason: the first failure of a series, or its reason changed
        Lost,      // peer, reason
        Exited,    // reason: the bridge ends on its own
    };
    Kind kind;
    std::string peer;
    std::string reason;
    unsigned number = 0; // the port (Listening) or the retries (Connected)
    bool again = false;  // Connected: the link had been up before
    // Notices left out just before this one because too many came too fast.
    unsigned skipped = 0;
};

// One bridge's link: its state and figures for the port list's tooltip, and the notices
// for the log. A series of failed attempts gives one notice, and another only when its
// reason changes; a link that goes up and down too fast is held to a few notices a
// minute (the rest are counted in the next one). The clock values are passed in, so the
// limit is tested without waiting.
class BridgeLink
{
public:
    // Takes one report line at wall time now, monotonic time nowMs.
    [[nodiscard]] std::optional<LinkNotice> Apply(const ReportLine& line, std::time_t now,
                                                  std::int64_t nowMs);
    // The bridge is gone (ended by us, or found ended), or never ran because of why.
    void MarkEnded(std::time_t now, const std::string& why = {});

    LinkState State() const { return m_state; }
    const std::string& Peer() const { return m_peer; }
    std::time_t Since() const { return m_since; } // when the state began
    std::uint64_t FromDevice() const { return m_fromDevice; }
    std::uint64_t ToDevice() const { return m_toDevice; }
    unsigned Reconnects() const { return m_reconnects; }
    unsigned Retries() const { return m_retries; } // failed attempts in this series
    const std::string& LastError() const { return m_lastError; }
    std::time_t LastErrorAt() const { return m_lastErrorAt; } // wall time of LastError()
    // The bridge told why it ended.
    bool ExitExplained() const { return m_exitExplained; }

private:
    void Enter(LinkState state, std::time_t now);
    void Fail(std::string_view reason, std::time_t now);
    std::optional<LinkNotice> Limit(LinkNotice notice, std::int64_t nowMs);

    LinkState m_state = LinkState::Starting;
    bool m_server = false;
    std::string m_peer;
    std::time_t m_since = 0;
    std::uint64_t m_fromDevice = 0;
    std::uint64_t m_toDevice = 0;
    unsigned m_reconnects = 0;
    unsigned m_retries = 0;
    std::string m_lastError;
    std::time_t m_lastErrorAt = 0;
    std::string m_seriesReason; // the failure last told in this series
    bool m_exitExplained = false;
    bool m_wasConnected = false;

    // Notices allowed now (up to a burst), refilled over time.
    double m_allowance = -1; // full at the first notice
    std::int64_t m_allowanceMs = 0;
    unsigned m_skipped = 0;
};
