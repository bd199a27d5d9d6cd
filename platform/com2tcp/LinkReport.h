#pragma once

#include "platform/com2tcp/PeerLog.h"
#include "protocols/telnet/LineSettings.h"

#include <cstddef>
#include <cstdint>
#include <string>

// What the bridge tells about its link (docs/bridge.md, "Link reports"): one report line
// per event on the report descriptor, for the program that started it, and the same
// events readably on standard error, for a person. The byte counters go out at most once
// a second, and only when they changed.
//
// The report descriptor is made non-blocking: a starter that stops reading costs it the
// lines that do not fit, never the bridge's progress. Once its reader has gone
// (EPIPE) no more lines are written there; the bridge goes on.
//
// What a peer can make the bridge tell a person (a server's clients coming and going,
// what its RFC 2217 commands change) is rate-limited per kind (PeerLog); the report lines
// are not, as their reader keeps its own pace.
class LinkReport
{
public:
    LinkReport() = default;
    ~LinkReport();
    LinkReport(const LinkReport&) = delete;
    LinkReport& operator=(const LinkReport&) = delete;

    // Report lines go to fd from now on (kept open until the end), -1 for nowhere.
    void SendTo(int fd);

    // direct: the bridge relays the application end of a pair itself (DirectPath).
    void DeviceOpen(const std::string& path, bool direct);
    void Listening(unsigned port);
    // Every connection attempt of the client; only the first of a series is told.
    void Connecting(const std::string& peer);
    void Connected(const std::string& peer);
    void Accepted(const std::string& peer);
    // Server mode: a client arrived while another is served; it is accepted in its turn.
    void Waiting(const std::string& peer);
    // A failed attempt; the series' count grows, the person hears of it once per reason.
    void Failed(const std::string& peer, const std::string& reason);
    void Lost(const std::string& reason);
    // The peer agreed to the Com Port Control Option (RFC 2217) on this connection.
    void ComPortAgreed();
    // The line settings sent to a peer that agreed: at the agreement and after each change.
    void LineSettingsSent(const LineSettings& settings);
    // The bridge ends because of this.
    void Error(const std::string& reason);
    // The bridge ends because it was asked to: the last figures go out.
    void Finished();
    // What the peer's RFC 2217 commands changed, for a person.
    void PeerNote(PeerLine kind, const std::string& text) { m_peerLog.Tell(kind, text); }

    void FromDevice(std::size_t count)
    {
        m_fromDevice += count;
        m_countersChanged = true;
    }
    void ToDevice(std::size_t count)
    {
        m_toDevice += count;
        m_countersChanged = true;
    }

    // Sends the counters if they changed and their second is up.
    void Tick();
    // Milliseconds until Tick() has counters to send, -1 when none are waiting.
    [[nodiscard]] int MsUntilCounters() const;

    // One readable line on standard error, for a person.
    static void Tell(const std::string& text);

private:
    void SendCounters();
    void Send(const std::string& line);

    int m_fd = -1;
    PeerLog m_peerLog{&LinkReport::Tell};
    std::uint64_t m_fromDevice = 0;
    std::uint64_t m_toDevice = 0;
    unsigned m_connections = 0;
    unsigned m_retries = 0; // failed attempts since the link was last up
    bool m_countersChanged = false;
    std::int64_t m_countersSentMs = 0;
    bool m_seriesTold = false;
    std::string m_peer;
    std::string m_lastFailure;
};
