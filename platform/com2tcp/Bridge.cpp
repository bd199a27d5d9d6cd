#include "platform/com2tcp/Bridge.h"

#include "core/MonotonicClock.h"
#include "protocols/telnet/LineSettings.h"

#include "platform/com2tcp/TuneConnection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::size_t RingSize = 64 * 1024;
// Room in the ring towards the network that serial data never takes, so answers to the
// peer's option requests fit even while the peer is slow to read.
constexpr std::size_t ReplyReserve = 512;
constexpr int FirstBackoffMs = 100;
constexpr int MaxBackoffMs = 2000;
constexpr int ConnectTimeoutMs = 5000;
// --low-latency: how long the bridge stays awake after an event. Long enough for the
// answer to a request that just went out to come back from a device server nearby.
constexpr int LowLatencyPollUs = 200;
// How long a clean end on the direct path waits for the peer to take what was read.
constexpr int FinalSendMs = 1000;

std::string RingText(const ByteRing& ring)
{
    iovec parts[2];
    const int count = ring.Readable(parts);
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes.append(static_cast<const char*>(parts[i].iov_base), parts[i].iov_len);
    }
    return bytes;
}

bool Retryable(int err)
{
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

} // namespace

Bridge::Bridge(BridgeOptions options)
    : m_options(std::move(options)), m_toNetwork(RingSize), m_toSerial(RingSize),
      m_comPort([this](PeerLine kind, const std::string& text) { m_report.PeerNote(kind, text); }),
      m_received(m_options.telnet ? RingSize : 0), m_backoffMs(FirstBackoffMs)
{
    m_report.SendTo(m_options.reportFd);
    if (m_options.lowLatency) {
        m_watch.PollBeforeSleep(LowLatencyPollUs);
    }
    if (m_options.telnet && m_options.rfc2217) {
        m_codec.AcceptLocal(TelnetCodec::OptionComPort, &m_comPort);
    }
}

bool Bridge::Run()
{
    std::string error;
    if (Start(&error)) {
        while (Step(&error)) {
            m_report.Tick();
        }
        if (m_finished) {
            EndDirectPath();
            m_report.Finished();
            return true;
        }
    }
    m_report.Error(error);
    return false;
}

bool Bridge::Start(std::string* error)
{
    if (!m_signals.Watch(error) || !TakeDeviceLock(m_options.devicePath, m_lock, error) ||
        !m_serial.Open(m_options.devicePath, error)) {
        return false;
    }
    if (m_options.direct) {
        TakeDirectPath();
    }
    m_report.DeviceOpen(m_options.devicePath, m_direct.Held());
    if (m_options.telnet && m_options.rfc2217) {
        m_lineWatch.Start(m_options.devicePath);
        if (!m_direct.Held()) {
            m_notice = m_lineWatch.Read();
        }
    }
    if (m_options.ServerMode()) {
        if (!m_listener.Listen(m_options.port, error)) {
            return false;
        }
        m_network = Network::Listening;
        m_report.Listening(m_listener.Port());
    } else {
        BeginConnect();
    }
    return true;
}

void Bridge::TakeDirectPath()
{
    std::string why;
    if (!m_direct.Take(m_options.devicePath, m_serial.Fd(), &why)) {
        if (!why.empty()) {
            LinkReport::Tell("direct path refused: " + why + "; relaying through the pair daemon");
        }
        return;
    }
    m_handedOver = m_direct.TakeTowardBridge();
    m_handedOverPos = 0;
    const std::string towardApplication = m_direct.TakeTowardApplication();
    // Never more than the daemon's buffer, which is no larger than the ring.
    (void)m_toSerial.Append(reinterpret_cast<const std::uint8_t*>(towardApplication.data()),
                            towardApplication.size());
    // The application's line as it is now; its changes come as status bytes.
    LineNotice notice;
    std::string error;
    if (!ReadLineSettings(m_direct.Master(), notice.settings, &error)) {
        LinkReport::Tell(m_options.devicePath + ": " + error);
    }
    m_notice = notice;
}

void Bridge::LeaveDirectPath()
{
    m_watch.Forget(WatchSet::Device);
    m_watch.Forget(WatchSet::Hold);
    m_direct.Drop();
    LinkReport::Tell("the pair daemon took back " + m_options.devicePath + "; relaying through it");
    m_notice = m_lineWatch.Read();
}

void Bridge::EndDirectPath()
{
    if (!m_direct.Held()) {
        return;
    }
    // What was read from the application goes out while the peer takes it.
    const std::int64_t deadline = MonotonicMs() + FinalSendMs;
    while (m_network == Network::Connected && !m_toNetwork.Empty() && MsUntil(deadline) > 0) {
        pollfd fd{m_connection.Get(), POLLOUT, 0};
        if (poll(&fd, 1, MsUntil(deadline)) > 0) {
            WriteNetwork();
        }
    }
    DecodePending();
    if (!m_toSerial.Empty()) {
        (void)WriteSerial(nullptr);
    }
    // Raw bytes not sent go back to the pair; telnet-framed ones are no longer the
    // application's bytes and go down with the connection.
    std::string towardBridge = m_options.telnet ? std::string() : RingText(m_toNetwork);
    towardBridge.append(m_handedOver, m_handedOverPos);
    m_direct.GiveBack(RingText(m_toSerial), towardBridge);
}

ssize_t Bridge::ReadDevice(iovec* parts, int count)
{
    if (m_handedOverPos < m_handedOver.size()) {
        std::size_t copied = 0;
        for (int i = 0; i < count && m_handedOverPos < m_handedOver.size(); ++i) {
            const std::size_t n = std::min(parts[i].iov_len, m_handedOver.size() - m_handedOverPos);
            std::memcpy(parts[i].iov_base, m_handedOver.data() + m_handedOverPos, n);
            m_handedOverPos += n;
            copied += n;
        }
        if (m_handedOverPos == m_handedOver.size()) {
            std::string().swap(m_handedOver);
            m_handedOverPos = 0;
        }
        return static_cast<ssize_t>(copied);
    }
    if (!m_direct.Held()) {
        return readv(m_serial.Fd(), parts, count);
    }
    // Packet mode: a byte ahead of every read, 0 before data, else a status alone.
    std::uint8_t header = 0;
    iovec withHeader[3] = {{&header, 1}, {}, {}};
    for (int i = 0; i < count && i < 2; ++i) {
        withHeader[1 + i] = parts[i];
    }
    const ssize_t n = readv(m_direct.Master(), withHeader, 1 + std::min(count, 2));
    if (n > 0 && header != 0) {
        ApplicationStatus(header);
    }
    if (n == 1 || (n > 0 && header != 0)) {
        errno = EAGAIN;
        return -1;
    }
    return n > 0 ? n - 1 : n;
}

void Bridge::ReadStatus()
{
    std::uint8_t header = 0;
    if (read(m_direct.Master(), &header, 1) == 1 && header != 0) {
        ApplicationStatus(header);
    }
}

void Bridge::ApplicationStatus(std::uint8_t status)
{
    // Any status may come with a change of settings (IXON's comes as TIOCPKT_DOSTOP or
    // _NOSTOP); the others come with none.
    LineNotice now = m_notice.value_or(LineNotice{});
    ReadDirectLine(now.settings);
    if (status & TIOCPKT_FLUSHREAD) {
        ++now.inputFlushes;
    }
    if (status & TIOCPKT_FLUSHWRITE) {
        ++now.outputFlushes;
    }
    ApplyNotice(now);
}

void Bridge::ReadDirectLine(LineSettings& settings) const
{
    // The master's termios are the application's, which the bridge never changes.
    std::string error;
    if (!ReadLineSettings(m_direct.Master(), settings, &error)) {
        LinkReport::Tell(m_options.devicePath + ": " + error);
    }
}

void Bridge::CompareDirectLine()
{
    LineNotice now = m_notice.value_or(LineNotice{});
    ReadDirectLine(now.settings);
    if (!m_notice || !(now.settings == m_notice->settings)) {
        ApplyNotice(now);
    }
}

void Bridge::FollowLineBeforeData()
{
    // Only an RFC 2217 peer takes the settings; it gets a change before the bytes the
    // application wrote after it. The application's own line discipline stays whole
    // (no EXTPROC), so a change comes with no status byte and is found by comparing.
    if (!m_comPortAgreed) {
        return;
    }
    if (m_direct.Held()) {
        CompareDirectLine();
    } else if (m_lineWatch.Fd() >= 0 && m_lineWatch.Woken()) {
        // The daemon replaced the notice before it passed these bytes on; its event may
        // have come after this round's wait.
        LineChanged();
    }
}

bool Bridge::Step(std::string* error)
{
    m_watch.Watch(WatchSet::Signals, m_signals.Fd(), POLLIN);
    m_watch.Watch(WatchSet::Device, DeviceFd(), SerialEvents());
    m_watch.Watch(WatchSet::Network, NetworkFd(), NetworkEvents());
    m_watch.Watch(WatchSet::LineWatch, m_lineWatch.Fd(), POLLIN);
    m_watch.Watch(WatchSet::Hold, m_direct.HoldFd(), POLLIN);
    m_watch.Watch(WatchSet::Waiting, WaitingFd(), POLLIN);
    if (!m_watch.Wait(WaitTimeoutMs())) {
        if (error) {
            *error = std::string("epoll: ") + std::strerror(errno);
        }
        return false;
    }
    if (m_watch.Events(WatchSet::Signals, m_signals.Fd()) & POLLIN) {
        // Which signal it was does not matter: each of them ends the bridge.
        signalfd_siginfo info{};
        const ssize_t consumed = read(m_signals.Fd(), &info, sizeof info);
        (void)consumed;
        m_finished = true;
        return false;
    }
    if (m_watch.Events(WatchSet::Hold, m_direct.HoldFd()) != 0) {
        LeaveDirectPath();
    }
    if ((m_watch.Events(WatchSet::LineWatch, m_lineWatch.Fd()) & POLLIN) && m_lineWatch.Woken()) {
        LineNoticed();
    }
    // Serial side first: draining the ring towards the device makes room for what the
    // network side reads next. What was handed over is read as if the master had it.
    short serial = m_watch.Events(WatchSet::Device, DeviceFd());
    if (m_handedOverPos < m_handedOver.size() && SerialReadable()) {
        serial |= POLLIN;
    }
    if ((serial & POLLOUT) && !WriteSerial(error)) {
        return false;
    }
    if (m_direct.Held() && (serial & (POLLIN | POLLPRI)) && !SerialReadable()) {
        ReadStatus(); // a line change while the bytes wait
    } else if (serial & (POLLIN | POLLHUP | POLLERR)) {
        if (!ReadSerial(error)) {
            return false;
        }
    }
    if (m_watch.Events(WatchSet::Waiting, WaitingFd()) & POLLIN) {
        HoldWaiting();
    }
    const std::size_t queued = m_toSerial.Size();
    // A connection dropped just now took its events with it.
    HandleNetwork(m_watch.Events(WatchSet::Network, NetworkFd()));
    // The same for what just came from the network.
    return m_toSerial.Size() <= queued || WriteSerial(error);
}

short Bridge::SerialEvents() const
{
    short events = m_toSerial.Empty() ? 0 : POLLOUT;
    if (SerialReadable()) {
        events |= POLLIN;
    }
    if (m_direct.Held()) {
        events |= POLLPRI; // the application's line changes, whatever the bytes do
    }
    return events;
}

int Bridge::DeviceFd() const
{
    return m_direct.Held() ? m_direct.Master() : m_serial.Fd();
}

bool Bridge::SerialReadable() const
{
    // While no connection is up the device is not read: what the application writes
    // waits in the device's buffers and goes to the next connection.
    if (m_network != Network::Connected) {
        return false;
    }
    return m_options.telnet ? m_toNetwork.Free() >= ReplyReserve + 2 : m_toNetwork.Free() > 0;
}

bool Bridge::NetworkReadable() const
{
    const bool decoded = !m_options.telnet || m_receivedPos == m_receivedEnd;
    return decoded && m_toSerial.Free() > 0;
}

int Bridge::NetworkFd() const
{
    switch (m_network) {
    case Network::Listening:
        return m_listener.Fd();
    case Network::Connecting:
        return m_connector.Fd();
    case Network::Connected:
        return m_connection.Get();
    case Network::Waiting:
        break;
    }
    return -1; // nothing to watch
}

short Bridge::NetworkEvents() const
{
    switch (m_network) {
    case Network::Listening:
        return POLLIN;
    case Network::Connecting:
        return POLLOUT;
    case Network::Connected: {
        short events = m_toNetwork.Empty() ? 0 : POLLOUT;
        if (NetworkReadable()) {
            events |= POLLIN;
        }
        return events;
    }
    case Network::Waiting:
        break;
    }
    return 0;
}

int Bridge::WaitTimeoutMs() const
{
    if (m_handedOverPos < m_handedOver.size() && SerialReadable()) {
        return 0; // no descriptor tells of these bytes
    }
    const int counters = m_report.MsUntilCounters();
    if (m_network != Network::Waiting && m_network != Network::Connecting) {
        return counters;
    }
    const int network = std::min(MsUntil(m_deadlineMs), MaxBackoffMs);
    return counters < 0 ? network : std::min(network, counters);
}

bool Bridge::ReadSerial(std::string* error)
{
    // Woken by POLLHUP or POLLERR alone (not readable), the device is gone, whatever it
    // still held.
    const bool socketFull = !m_toNetwork.Empty();
    const ssize_t n = SerialReadable() ? ReadSerialOnce() : 0;
    // One read per wait, sent at once: bytes kept here while the socket has room are
    // bytes off the wire, and with a bounded window in flight that slows the whole
    // exchange. Reading on until a read came short (a terminal hands out at most 4095
    // bytes a read and refills as it is read) kept them while the kernel refilled: it saved
    // a wait per read, under a tenth of the CPU, and cost over a quarter of the windowed
    // throughput.
    if (n > 0 && !socketFull) {
        WriteNetwork();
    }
    // What was read goes out first; a hangup after it is seen again at the next wait.
    if (n > 0 || (n < 0 && Retryable(errno))) {
        return true;
    }
    // End of file or EIO: a terminal reads so after a hangup, a pty slave once its
    // master (the pair daemon, say) has closed.
    if (error) {
        *error = m_options.devicePath + ": device closed" +
                 (n < 0 ? std::string(" (") + std::strerror(errno) + ")" : std::string());
    }
    return false;
}

ssize_t Bridge::ReadSerialOnce()
{
    ssize_t n = 0;
    if (m_options.telnet) {
        // Read no more than fits when every byte is 0xFF and doubles.
        std::uint8_t scratch[RingSize / 2];
        const std::size_t want = std::min((m_toNetwork.Free() - ReplyReserve) / 2, sizeof scratch);
        iovec part{scratch, want};
        n = ReadDevice(&part, 1);
        if (n > 0) {
            FollowLineBeforeData();
            m_report.FromDevice(static_cast<std::size_t>(n));
            (void)m_codec.Encode({scratch, static_cast<std::size_t>(n)}, m_toNetwork);
        }
    } else {
        iovec parts[2];
        const int count = m_toNetwork.Writable(parts);
        n = ReadDevice(parts, count);
        if (n > 0) {
            m_report.FromDevice(static_cast<std::size_t>(n));
            m_toNetwork.Commit(static_cast<std::size_t>(n));
        }
    }
    return n;
}

bool Bridge::WriteSerial(std::string* error)
{
    iovec parts[2];
    const int count = m_toSerial.Readable(parts);
    const ssize_t n = writev(DeviceFd(), parts, count);
    if (n >= 0) {
        m_report.ToDevice(static_cast<std::size_t>(n));
        m_toSerial.Consume(static_cast<std::size_t>(n));
        return true;
    }
    if (Retryable(errno)) {
        return true;
    }
    if (error) {
        *error = m_options.devicePath + ": cannot write: " + std::strerror(errno);
    }
    return false;
}

void Bridge::HandleNetwork(short revents)
{
    switch (m_network) {
    case Network::Listening:
        if (revents & POLLIN) {
            UniqueFd connection;
            std::string peer;
            std::string failure;
            if (m_listener.Accept(connection, peer, &failure)) {
                m_report.Accepted(peer);
                Connected(std::move(connection));
            } else if (!failure.empty()) {
                m_report.Failed("", "accept: " + failure);
            }
        }
        break;
    case Network::Waiting:
        if (MonotonicMs() >= m_deadlineMs) {
            BeginConnect();
        }
        break;
    case Network::Connecting:
        // Whatever comes of it, the connector's socket may be replaced or closed.
        m_watch.Forget(WatchSet::Network);
        if (revents) {
            std::string failure;
            switch (m_connector.Continue(&failure)) {
            case TcpConnector::Status::Connected:
                m_report.Connected(PeerText());
                Connected(m_connector.Take());
                break;
            case TcpConnector::Status::Failed:
                RetryLater(failure);
                break;
            case TcpConnector::Status::InProgress:
                m_deadlineMs = MonotonicMs() + ConnectTimeoutMs;
                break;
            }
        } else if (MonotonicMs() >= m_deadlineMs) {
            m_connector.Cancel();
            RetryLater("timed out");
        }
        break;
    case Network::Connected:
        if (revents & POLLOUT) {
            WriteNetwork();
        }
        if (m_network == Network::Connected && (revents & (POLLIN | POLLHUP | POLLERR))) {
            ReadNetwork();
        }
        break;
    }
}

int Bridge::WaitingFd() const
{
    const bool serving = m_options.ServerMode() && m_network == Network::Connected;
    return serving && !m_listener.HoldFull() ? m_listener.HeldFd() : -1;
}

void Bridge::HoldWaiting()
{
    std::string peer;
    std::string failure;
    while (m_listener.HoldNext(peer, &failure)) {
        m_report.Waiting(peer);
    }
    if (!failure.empty()) {
        m_report.Failed("", "accept: " + failure);
    }
}

void Bridge::ReadNetwork()
{
    ssize_t n;
    if (!NetworkReadable()) {
        // Woken by POLLHUP or POLLERR alone: a reset connection.
        Drop("connection lost");
        return;
    }
    if (m_options.telnet) {
        // Decoding never grows the data, so what is read here always fits the ring.
        const std::size_t want = std::min(m_received.size(), m_toSerial.Free());
        n = recv(m_connection.Get(), m_received.data(), want, 0);
        if (n > 0) {
            m_receivedPos = 0;
            m_receivedEnd = static_cast<std::size_t>(n);
            DecodePending();
        }
    } else {
        iovec parts[2];
        const int count = m_toSerial.Writable(parts);
        n = readv(m_connection.Get(), parts, count);
        if (n > 0) {
            m_toSerial.Commit(static_cast<std::size_t>(n));
        }
    }
    if (n > 0 || (n < 0 && Retryable(errno))) {
        return;
    }
    Drop(n == 0 ? "closed by peer" : std::strerror(errno));
}

void Bridge::WriteNetwork()
{
    iovec parts[2];
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<std::size_t>(m_toNetwork.Readable(parts));
    const ssize_t n = sendmsg(m_connection.Get(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
        m_toNetwork.Consume(static_cast<std::size_t>(n));
        DecodePending(); // the answers it waited for may fit now
        PumpComPort();
    } else if (!Retryable(errno)) {
        Drop(std::strerror(errno));
    }
}

void Bridge::DecodePending()
{
    if (m_receivedPos == m_receivedEnd) {
        return;
    }
    ByteRing* replies = m_network == Network::Connected ? &m_toNetwork : nullptr;
    m_receivedPos += m_codec.Decode(
        {m_received.data() + m_receivedPos, m_receivedEnd - m_receivedPos}, m_toSerial, replies);
    PumpComPort();
}

void Bridge::PumpComPort()
{
    if (m_network != Network::Connected || !m_codec.LocalEnabled(TelnetCodec::OptionComPort)) {
        return;
    }
    if (!m_comPortAgreed) {
        m_comPortAgreed = true;
        m_report.ComPortAgreed();
        m_comPort.Want(CurrentSettings());
    }
    (void)m_comPort.Send(m_toNetwork); // what does not fit goes after the next write
    if (m_comPort.Sent() && m_comPort.Sent() != m_reportedSettings) {
        m_reportedSettings = m_comPort.Sent();
        m_report.LineSettingsSent(*m_reportedSettings);
    }
}

void Bridge::LineNoticed()
{
    // While the bridge holds the master the daemon still compares the application's line
    // while it has the port open, and says so in the notice: a change followed by no byte
    // of data. The master is read then, as the notice may be older than what was read.
    if (m_direct.Held()) {
        CompareDirectLine();
    } else {
        LineChanged();
    }
}

void Bridge::LineChanged()
{
    if (const std::optional<LineNotice> now = m_lineWatch.Read()) {
        ApplyNotice(*now);
    }
}

void Bridge::ApplyNotice(const LineNotice& now)
{
    std::uint8_t purges = 0;
    if (m_notice && now.inputFlushes != m_notice->inputFlushes) {
        // The application discarded its input: what is still on its way to it goes too.
        m_toSerial.Clear();
        purges |= ComPortClient::PurgeReceived;
    }
    if (m_notice && now.outputFlushes != m_notice->outputFlushes) {
        purges |= ComPortClient::PurgeTransmit;
    }
    m_notice = now;
    if (m_comPortAgreed) {
        m_comPort.Want(now.settings);
        m_comPort.RequestPurge(purges);
        PumpComPort();
        if (m_network == Network::Connected && !m_toNetwork.Empty()) {
            WriteNetwork();
        }
    }
}

LineSettings Bridge::CurrentSettings() const
{
    if (m_direct.Held()) {
        // Changes that came before the peer agreed were not compared.
        LineSettings settings = m_notice.value_or(LineNotice{}).settings;
        ReadDirectLine(settings);
        return settings;
    }
    if (m_notice) {
        return m_notice->settings;
    }
    LineSettings settings;
    std::string error;
    if (!ReadLineSettings(m_serial.Fd(), settings, &error)) {
        LinkReport::Tell(m_options.devicePath + ": " + error);
    }
    return settings;
}

std::string Bridge::PeerText() const
{
    // An IPv6 literal goes in brackets, so the port after the last colon stays clear.
    const bool v6 = m_options.host.find(':') != std::string::npos;
    return (v6 ? "[" + m_options.host + "]" : m_options.host) + ":" +
           std::to_string(m_options.port);
}

void Bridge::BeginConnect()
{
    m_watch.Forget(WatchSet::Network);
    m_report.Connecting(PeerText());
    std::string failure;
    switch (m_connector.Begin(m_options.host, m_options.port, &failure)) {
    case TcpConnector::Status::Connected:
        m_report.Connected(PeerText());
        Connected(m_connector.Take());
        break;
    case TcpConnector::Status::InProgress:
        m_network = Network::Connecting;
        m_deadlineMs = MonotonicMs() + ConnectTimeoutMs;
        break;
    case TcpConnector::Status::Failed:
        RetryLater(failure);
        break;
    }
}

void Bridge::Connected(UniqueFd connection)
{
    TuneConnection(connection.Get());
    m_connection = std::move(connection);
    m_network = Network::Connected;
    m_codec.Reset();
    m_comPort.Reset();
    m_comPortAgreed = false;
    m_reportedSettings.reset();
    if (m_options.telnet && m_options.rfc2217) {
        // Offered once per connection, before any data; a refusal is not answered.
        (void)m_codec.Offer(TelnetCodec::OptionComPort, m_toNetwork);
    }
    m_backoffMs = FirstBackoffMs;
}

void Bridge::Drop(const std::string& reason)
{
    m_watch.Forget(WatchSet::Network);
    m_connection.Reset();
    m_network = m_options.ServerMode() ? Network::Listening : Network::Waiting;
    m_comPortAgreed = false;
    m_reportedSettings.reset();
    // What the peer sent still goes to the device; answers to it have nowhere to go.
    // What it had not yet been sent goes down with the connection, as does whatever
    // the kernel still held for it.
    DecodePending();
    m_receivedPos = m_receivedEnd = 0;
    m_toNetwork.Clear();
    m_report.Lost(reason);
    if (!m_options.ServerMode()) {
        m_deadlineMs = MonotonicMs() + m_backoffMs;
        return;
    }
    // The client that has waited longest is served next.
    UniqueFd next;
    std::string peer;
    if (m_listener.TakeHeld(next, peer)) {
        m_report.Accepted(peer);
        Connected(std::move(next));
    }
}

void Bridge::RetryLater(const std::string& reason)
{
    m_report.Failed(PeerText(), reason);
    m_network = Network::Waiting;
    m_deadlineMs = MonotonicMs() + m_backoffMs;
    m_backoffMs = std::min(m_backoffMs * 2, MaxBackoffMs);
}
