/*
 * Reports what happens on the link as formatted lines on a descriptor and, where a person should
 * see it, as text on standard error. The event methods build a line for Send and pass the text to
 * Tell or m_peerLog. m_retries, m_seriesTold and m_lastFailure describe one series of connection
 * attempts, which Connected ends. Counters are held back by m_countersChanged and a one-second
 * period: Tick sends them when due, and Lost, Error and Finished send them at once.
 */
#include "platform/com2tcp/LinkReport.h"

#include "core/MonotonicClock.h"
#include "protocols/bridge/ReportLine.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::int64_t CountersPeriodMs = 1000;

} // namespace

LinkReport::~LinkReport()
{
    m_peerLog.FlushAll();
    // Descriptors 0 to 2 are the process's standard streams and stay open, even if one of them
    // carried the reports.
    if (m_fd > STDERR_FILENO) {
        close(m_fd);
    }
}

void LinkReport::SendTo(int fd)
{
    m_fd = fd;
    // A negative descriptor turns the report lines off; the text on standard error does not depend
    // on it.
    if (m_fd < 0) {
        return;
    }
    // A reader that went away must not end the bridge: the write fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    // Without O_NONBLOCK a reader that stops reading would stall the whole bridge in write once
    // the pipe is full.
    const int flags = fcntl(m_fd, F_GETFL);
    if (flags >= 0) {
        (void)fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    }
}

void LinkReport::DeviceOpen(const std::string& path, bool direct)
{
    Send(FormatReportLine("open", {{"device", path}, {"path", direct ? "direct" : "device"}}));
    Tell("device " + path + " open" +
         (direct ? ", relaying the application's end of the pair directly" : ""));
}

void LinkReport::Listening(unsigned port)
{
    const std::string text = std::to_string(port);
    Send(FormatReportLine("listening", {{"port", text}}));
    Tell("listening on port " + text);
}

void LinkReport::Connecting(const std::string& peer)
{
    m_peer = peer;
    // Ten attempts in a row give one "connecting" line, until Connected clears the flag. The peer
    // is stored before this return, so it is current for the silent attempts as well.
    if (m_seriesTold) {
        return;
    }
    m_seriesTold = true;
    Send(FormatReportLine("connecting", {{"peer", peer}}));
    Tell("connecting to " + peer);
}

void LinkReport::Connected(const std::string& peer)
{
    m_peer = peer;
    ++m_connections;
    m_countersChanged = true;
    Send(FormatReportLine("connected", {{"peer", peer}, {"retries", std::to_string(m_retries)}}));
    Tell("connected to " + peer);
    // Cleared only after the line above has carried the count: two failures before a success are
    // reported as retries 2.
    m_retries = 0;
    m_seriesTold = false;
    m_lastFailure.clear();
}

void LinkReport::Accepted(const std::string& peer)
{
    m_peer = peer;
    ++m_connections;
    m_countersChanged = true;
    Send(FormatReportLine("accepted", {{"peer", peer}}));
    m_peerLog.Tell(PeerLine::Connection, "connection from " + peer);
}

void LinkReport::Waiting(const std::string& peer)
{
    // m_peer is left alone, since Lost must still name the client being served and not the one
    // that waits.
    Send(FormatReportLine("waiting", {{"peer", peer}}));
    Tell("connection from " + peer + " waits: one client is served at a time");
}

void LinkReport::Failed(const std::string& peer, const std::string& reason)
{
    ++m_retries;
    Send(FormatReportLine(
        "failed", {{"peer", peer}, {"retries", std::to_string(m_retries)}, {"reason", reason}}));
    // Each failure gets a report line, but the text appears only when the reason changes: refused,
    // refused, timed out gives three lines and two texts.
    if (reason != m_lastFailure) {
        Tell("cannot connect to " + peer + ": " + reason + " (retrying)");
        m_lastFailure = reason;
    }
}

void LinkReport::Lost(const std::string& reason)
{
    // The figures at the moment of the loss, so the reader's are exact.
    if (m_countersChanged) {
        SendCounters();
    }
    // What the connection's peer made us leave out is told before the end is reported.
    m_peerLog.FlushCommands();
    Send(FormatReportLine("lost", {{"peer", m_peer}, {"reason", reason}}));
    m_peerLog.Tell(PeerLine::Connection, "connection closed: " + reason);
}

void LinkReport::ComPortAgreed()
{
    Send(FormatReportLine("rfc2217", {{"state", "agreed"}}));
    Tell("peer agreed to serial port control (RFC 2217)");
}

void LinkReport::LineSettingsSent(const LineSettings& settings)
{
    // No text goes to standard error here; ComPortClient::Send logs the same settings itself.
    Send(FormatReportLine("rfc2217", {{"state", "settings"}, {"line", settings.Describe()}}));
}

void LinkReport::Error(const std::string& reason)
{
    if (m_countersChanged) {
        SendCounters();
    }
    Send(FormatReportLine("error", {{"reason", reason}}));
    // Flushed before the reason is told, so that text held back earlier does not appear after it.
    m_peerLog.FlushAll();
    Tell(reason);
}

void LinkReport::Finished()
{
    // Changes from the last second may still be waiting for their period, and no later Tick would
    // send them.
    if (m_countersChanged) {
        SendCounters();
    }
    m_peerLog.FlushAll();
}

void LinkReport::Tick()
{
    if (m_countersChanged && MsUntilCounters() == 0) {
        SendCounters();
    }
}

int LinkReport::MsUntilCounters() const
{
    // -1 means that nothing is due. It also covers reports being off, so Tick, which waits for 0,
    // then sends nothing.
    if (!m_countersChanged || m_fd < 0) {
        return -1;
    }
    return MsUntil(m_countersSentMs + CountersPeriodMs);
}

void LinkReport::SendCounters()
{
    // The first connection is no reconnect: three connections give 2. The test for 0 keeps the
    // unsigned subtraction from wrapping.
    const unsigned reconnects = m_connections > 0 ? m_connections - 1 : 0;
    Send(FormatReportLine("counters", {{"from-device", std::to_string(m_fromDevice)},
                                       {"to-device", std::to_string(m_toDevice)},
                                       {"reconnects", std::to_string(reconnects)}}));
    // Cleared even if Send had to drop the line. The figures themselves are not reset, so the next
    // counters line makes up for it.
    m_countersChanged = false;
    m_countersSentMs = MonotonicMs();
}

void LinkReport::Send(const std::string& line)
{
    if (m_fd < 0) {
        return;
    }
    // Lines are shorter than PIPE_BUF, so a pipe takes each whole or not at all; one that
    // does not fit now is dropped.
    ssize_t n;
    do {
        n = write(m_fd, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    // A full pipe costs only this line, and the descriptor stays in use for the next one.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        // The reader is gone (EPIPE) or the descriptor is unusable: stop reporting.
        if (m_fd > STDERR_FILENO) {
            close(m_fd);
        }
        // Makes later calls to Send return at once and keeps the destructor from closing the
        // descriptor a second time.
        m_fd = -1;
    }
}

void LinkReport::Tell(const std::string& text)
{
    std::fprintf(stderr, "com2tcp: %s\n", text.c_str());
}
