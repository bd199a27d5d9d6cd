#include "platform/convsim/SerialLine.h"

#include "core/AcceptPending.h"
#include "core/ErrorText.h"

#include "protocols/device/Ipv4Text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace convsim {

namespace {

constexpr std::size_t ChunkBytes = 65536;
// A peer with this much echo still to take makes the line stop reading.
constexpr std::size_t HighWaterBytes = 256 * 1024;
constexpr std::size_t MaxUdpQueued = 256;
constexpr int FirstBackoffMs = 250;
constexpr int MaxBackoffMs = 4000;

// Ports arrive as 32-bit values and are narrowed to 16 bits later, where 70000 would silently
// become 4464. Zero is accepted for a local port, where the kernel then picks one, but not for a
// remote port.
bool ValidPort(std::int32_t port, bool zeroAllowed)
{
    return port >= (zeroAllowed ? 0 : 1) && port <= 65535;
}

bool WouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

// Answers of one read's worth of a telnet client's requests fit here at once.
constexpr std::size_t TelnetRepliesBytes = 4096;

// Takes everything out of a ring into a string.
void DrainInto(ByteRing& ring, std::string& out)
{
    // Data that wraps around the end of the ring comes as two pieces, in order.
    iovec parts[2];
    const int n = ring.Readable(parts);
    for (int i = 0; i < n; ++i) {
        out.append(static_cast<const char*>(parts[i].iov_base), parts[i].iov_len);
    }
    ring.Clear();
}

} // namespace

SerialLine::Telnet::Telnet(LineSettings& line, std::string signature, std::function<void()> purge,
                           std::function<void()> changed)
    : comPort(line, std::move(signature), std::move(purge), std::move(changed)), data(ChunkBytes),
      replies(TelnetRepliesBytes)
{
    codec.AcceptRemote(TelnetCodec::OptionComPort, &comPort);
}

SerialLine::SerialLine(PollLoop& loop, std::string name) : m_loop(loop), m_name(std::move(name)) {}

SerialLine::~SerialLine()
{
    Stop();
}

// Begins from a clean state, so it also serves as a restart. In TCP client mode it returns true
// before any connection exists, since failed attempts are retried on a timer. A work mode not
// listed opens no socket and succeeds too. A baud rate of zero or less becomes 115200.
bool SerialLine::Start(const RunningConfig& config, std::int32_t* boundPort, std::string* error)
{
    Stop();
    m_config = config;
    m_running = true;
    m_line = LineSettings{};
    m_line.baud = config.baudRate > 0 ? static_cast<std::uint32_t>(config.baudRate) : 115200;
    *boundPort = config.localPort;
    switch (config.workMode) {
    case WorkModeTcpServer:
        return StartListener(boundPort, error);
    case WorkModeUdp:
        return StartUdp(boundPort, error);
    case WorkModeTcpClient:
        m_backoffMs = FirstBackoffMs;
        Connect();
        return true;
    default:
        return true;
    }
}

// Undoes Start in any mode and may be called repeatedly. Descriptors are unwatched while still
// open: once closed, their numbers could be reused, and the loop would hold handlers pointing at
// destroyed peers. Unsent echo is discarded.
void SerialLine::Stop()
{
    m_running = false;
    if (m_reconnectTimer != 0) {
        m_loop.Cancel(m_reconnectTimer);
        m_reconnectTimer = 0;
    }
    for (const auto& peer : m_peers) {
        m_loop.Unwatch(peer->fd.Get());
    }
    m_peers.clear();
    if (m_listener.Valid()) {
        m_loop.Unwatch(m_listener.Get());
        m_listener.Reset();
    }
    if (m_udp.Valid()) {
        m_loop.Unwatch(m_udp.Get());
        m_udp.Reset();
    }
    m_udpOut.clear();
}

bool SerialLine::StartListener(std::int32_t* boundPort, std::string* error)
{
    if (!ValidPort(m_config.localPort, true)) {
        *error = "local port " + std::to_string(m_config.localPort) + " is not a port number";
        return false;
    }
    m_listener.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const int on = 1;
    // A restarted device binds its port again at once, whatever TIME_WAIT is left.
    setsockopt(m_listener.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in local =
        netaddr::SocketAddress(m_config.ip, static_cast<std::uint16_t>(m_config.localPort));
    const std::string where =
        netaddr::FormatIpv4(m_config.ip) + ":" + std::to_string(m_config.localPort);
    if (!m_listener.Valid() ||
        bind(m_listener.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        listen(m_listener.Get(), 16) != 0) {
        // The error text is made before Reset, because closing the socket could change errno.
        const bool failed = FailErrno(error, "TCP server " + where);
        m_listener.Reset();
        return failed;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // Reads back the port actually bound, so a configured port of 0 is reported as the one the
    // kernel chose.
    getsockname(m_listener.Get(), reinterpret_cast<sockaddr*>(&bound), &length);
    *boundPort = ntohs(bound.sin_port);
    m_loop.Watch(m_listener.Get(), POLLIN, [this](short) { OnAccept(); });
    return true;
}

bool SerialLine::StartUdp(std::int32_t* boundPort, std::string* error)
{
    if (!ValidPort(m_config.localPort, true)) {
        *error = "local port " + std::to_string(m_config.localPort) + " is not a port number";
        return false;
    }
    m_udp.Reset(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const sockaddr_in local =
        netaddr::SocketAddress(m_config.ip, static_cast<std::uint16_t>(m_config.localPort));
    if (!m_udp.Valid() ||
        bind(m_udp.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const bool failed = FailErrno(error, "UDP " + netaddr::FormatIpv4(m_config.ip) + ":" +
                                                 std::to_string(m_config.localPort));
        m_udp.Reset();
        return failed;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(m_udp.Get(), reinterpret_cast<sockaddr*>(&bound), &length);
    *boundPort = ntohs(bound.sin_port);
    m_loop.Watch(m_udp.Get(), POLLIN, [this](short revents) { OnUdp(revents); });
    return true;
}

// Makes one connection attempt; runs from Start and from the reconnect timer. The timer id is
// cleared first, since ScheduleReconnect does nothing while it is set. An unusable remote address
// or port ends the attempts until the next Start, whereas a failed attempt schedules another.
void SerialLine::Connect()
{
    m_reconnectTimer = 0;
    if (!m_running) {
        return;
    }
    if (!m_config.remoteValid || !ValidPort(m_config.remotePort, false)) {
        std::fprintf(stderr, "convsim: %s: TCP Client has no valid remote address and port\n",
                     m_name.c_str());
        return;
    }
    auto peer = std::make_unique<Peer>();
    peer->fd.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // Binding to the device's own address makes the connection come from that device; port 0
    // leaves the source port to the kernel.
    const sockaddr_in local = netaddr::SocketAddress(m_config.ip, 0);
    const sockaddr_in remote =
        netaddr::SocketAddress(m_config.remoteIp, static_cast<std::uint16_t>(m_config.remotePort));
    if (!peer->fd.Valid() ||
        bind(peer->fd.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ScheduleReconnect();
        return;
    }
    int rc;
    do {
        rc = connect(peer->fd.Get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno != EINPROGRESS) {
        ScheduleReconnect();
        return;
    }
    // A non-blocking connect normally reports EINPROGRESS; OnPeer then learns the outcome. A
    // result of 0 means the peer is connected already.
    peer->connecting = rc != 0;
    Peer* raw = peer.get();
    m_peers.push_back(std::move(peer));
    // The peer lives on the heap, so the captured pointer stays valid when m_peers grows. Watching
    // starts with no events, and UpdateEvents sets the real ones.
    m_loop.Watch(raw->fd.Get(), 0, [this, raw](short revents) { OnPeer(raw, revents); });
    UpdateEvents();
}

// Arms at most one timer. The delay is used before it is doubled, so successive failures wait 250,
// 500, 1000, 2000 and then 4000 ms each, until a connection succeeds or the line starts anew.
void SerialLine::ScheduleReconnect()
{
    if (!m_running || m_reconnectTimer != 0) {
        return;
    }
    m_reconnectTimer = m_loop.After(m_backoffMs, [this] { Connect(); });
    m_backoffMs = std::min(m_backoffMs * 2, MaxBackoffMs);
}

void SerialLine::OnAccept()
{
    for (;;) {
        const int fd = AcceptPending(m_listener.Get());
        if (fd < 0) {
            return;
        }
        // A connection over the limit is accepted and closed at once; left in the backlog, it
        // would keep the listener readable.
        if (m_peers.size() >= MaxPeers) {
            ::close(fd);
            continue;
        }
        auto peer = std::make_unique<Peer>();
        peer->fd.Reset(fd);
        peer->framing = Framing::Undecided;
        Peer* raw = peer.get();
        m_peers.push_back(std::move(peer));
        m_loop.Watch(fd, 0, [this, raw](short revents) { OnPeer(raw, revents); });
        UpdateEvents();
    }
}

// Handles one event of a TCP peer: the end of a connection attempt, then writing, then reading.
// DropPeer destroys the peer, so each call to it is followed by a return.
void SerialLine::OnPeer(Peer* peer, short revents)
{
    if (peer->connecting) {
        int error = 0;
        socklen_t length = sizeof error;
        // Becoming writable only says that the attempt has ended; SO_ERROR tells whether it
        // worked.
        getsockopt(peer->fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0 || (revents & (POLLERR | POLLHUP))) {
            DropPeer(peer);
            return;
        }
        peer->connecting = false;
        m_backoffMs = FirstBackoffMs;
        UpdateEvents();
        return;
    }
    // Drops the peer on a send error, or when it has finished sending and has now taken the last
    // of its echo.
    if ((revents & POLLOUT) && (!FlushPeer(peer) || (peer->readClosed && peer->out.empty()))) {
        DropPeer(peer);
        return;
    }
    if ((revents & (POLLIN | POLLHUP | POLLERR)) && !peer->readClosed) {
        char buffer[ChunkBytes];
        // One read per event is enough: poll() reports the socket again while data remains, and
        // other descriptors get their turn in between.
        const ssize_t n = recv(peer->fd.Get(), buffer, sizeof buffer, 0);
        if (n > 0) {
            Received(peer, buffer, static_cast<std::size_t>(n));
        } else if (n == 0 && peer->framing == Framing::Undecided) {
            peer->framing = Framing::Raw; // a lone 0xFF, then the end: echoed as it is
            const std::string head = std::move(peer->head);
            Echo(head.data(), head.size());
            peer->readClosed = true;
        } else if (n == 0 || (!WouldBlock() && errno != EINTR)) {
            // The peer is gone or has stopped sending: drop it once its echo is out.
            if (n < 0 || peer->out.empty()) {
                DropPeer(peer);
                return;
            }
            peer->readClosed = true;
        }
    }
    UpdateEvents();
}

// Settles the framing from a connection's first bytes and afterwards routes data by it. A first
// byte other than 0xFF means raw at once. After 0xFF the second byte decides: 0xFF 0x41 is raw,
// because 0x41 lies below the telnet commands from Sb up, while 0xFF 0xFB starts telnet. The bytes
// held back meanwhile are then processed like any others. Callers pass at least one byte.
void SerialLine::Received(Peer* peer, const char* data, std::size_t size)
{
    if (peer->framing == Framing::Raw) {
        Echo(data, size);
        return;
    }
    if (peer->framing == Framing::Telnet) {
        Decode(peer, data, size);
        return;
    }
    peer->head.append(data, size);
    const bool iac = static_cast<std::uint8_t>(peer->head[0]) == TelnetCodec::Iac;
    if (iac && peer->head.size() < 2) {
        return; // one more byte decides
    }
    const std::string head = std::move(peer->head);
    peer->head.clear();
    if (!iac || static_cast<std::uint8_t>(head[1]) < TelnetCodec::Sb) {
        peer->framing = Framing::Raw;
        Echo(head.data(), head.size());
        return;
    }
    peer->framing = Framing::Telnet;
    // Telnet peers share m_line, so a setting changed through one connection holds for the whole
    // line. A purge discards what this peer has not yet been sent.
    peer->telnet = std::make_unique<Telnet>(
        m_line, "RQN-2000 convsim " + m_name, [peer] { peer->out.clear(); },
        [this] {
            std::fprintf(stderr, "convsim: %s: serial line %s\n", m_name.c_str(),
                         m_line.Describe().c_str());
        });
    Decode(peer, head.data(), head.size());
}

// Repeats until the codec has consumed the input, emptying both rings after each pass so that the
// next has room. Replies go straight into this peer's output: Echo would send them to every peer
// and double their 0xFF bytes.
void SerialLine::Decode(Peer* peer, const char* data, std::size_t size)
{
    Telnet& telnet = *peer->telnet;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    std::size_t pos = 0;
    while (pos < size) {
        pos += telnet.codec.Decode({bytes + pos, size - pos}, telnet.data, &telnet.replies);
        std::string decoded;
        DrainInto(telnet.data, decoded);
        Echo(decoded.data(), decoded.size());
        DrainInto(telnet.replies, peer->out);
    }
}

// Queues the bytes for every connected peer, the sender included, each in its own framing: 0x41
// 0xFF becomes 0x41 0xFF 0xFF for a telnet peer. It neither sends nor drops anyone, so callers may
// keep using their peer pointers.
void SerialLine::Echo(const char* data, std::size_t size)
{
    for (const auto& peer : m_peers) {
        if (peer->connecting) {
            continue;
        }
        if (peer->framing != Framing::Telnet) {
            peer->out.append(data, size);
            continue;
        }
        for (std::size_t i = 0; i < size; ++i) {
            peer->out.push_back(data[i]);
            if (static_cast<std::uint8_t>(data[i]) == TelnetCodec::Iac) {
                peer->out.push_back(data[i]); // doubled on a telnet connection
            }
        }
    }
}

// Sends until the buffer is empty or the socket is full, both of which return true; false means
// the connection failed. MSG_NOSIGNAL turns a write to a closed connection into an error instead
// of a SIGPIPE that could end the process.
bool SerialLine::FlushPeer(Peer* peer)
{
    while (!peer->out.empty()) {
        const ssize_t n = send(peer->fd.Get(), peer->out.data(), peer->out.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return WouldBlock();
        }
        peer->out.erase(0, static_cast<std::size_t>(n));
    }
    return true;
}

// Unwatches before erasing, because erasing closes the descriptor and frees the peer; the pointer
// is invalid afterwards. In client mode a new attempt is scheduled. The final update matters to
// the remaining peers, which may have been paused by this one's backlog.
void SerialLine::DropPeer(Peer* peer)
{
    m_loop.Unwatch(peer->fd.Get());
    std::erase_if(m_peers, [peer](const std::unique_ptr<Peer>& p) { return p.get() == peer; });
    if (m_config.workMode == WorkModeTcpClient) {
        ScheduleReconnect();
    }
    UpdateEvents();
}

// One slow peer is enough, since each byte read is added to every peer's buffer. The limit is
// soft: it is checked between reads, so a buffer just below it can still grow by a whole chunk.
bool SerialLine::Congested() const
{
    return std::any_of(m_peers.begin(), m_peers.end(), [](const std::unique_ptr<Peer>& p) {
        return p->out.size() >= HighWaterBytes;
    });
}

// Must run after any change to buffers, peers or their state, or queued data would wait unsent.
// Congestion stops reading but not writing, so the backlog can drain and reading resume. For UDP,
// reading pauses at 256 queued datagrams.
void SerialLine::UpdateEvents()
{
    const bool congested = Congested();
    for (const auto& peer : m_peers) {
        short events = 0;
        if (peer->connecting) {
            events = POLLOUT;
        } else {
            // A peer past its end of file would read as such at every poll.
            events = static_cast<short>((congested || peer->readClosed ? 0 : POLLIN) |
                                        (peer->out.empty() ? 0 : POLLOUT));
        }
        m_loop.Change(peer->fd.Get(), events);
    }
    if (m_udp.Valid()) {
        m_loop.Change(m_udp.Get(),
                      static_cast<short>((m_udpOut.size() < MaxUdpQueued ? POLLIN : 0) |
                                         (m_udpOut.empty() ? 0 : POLLOUT)));
    }
}

void SerialLine::OnUdp(short revents)
{
    while ((revents & POLLOUT) && !m_udpOut.empty()) {
        const UdpOut& next = m_udpOut.front();
        const sockaddr_in to = netaddr::SocketAddress(next.to, next.toPort);
        // A full socket or an interruption keeps the datagram for the next writable event; any
        // other error discards it, so one unreachable target cannot block those behind it.
        if (sendto(m_udp.Get(), next.bytes.data(), next.bytes.size(), 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0 &&
            (WouldBlock() || errno == EINTR)) {
            break;
        }
        m_udpOut.pop_front();
    }
    if (revents & POLLIN) {
        char buffer[ChunkBytes];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(m_udp.Get(), buffer, sizeof buffer, 0,
                                   reinterpret_cast<sockaddr*>(&from), &length);
        // An empty datagram is valid and is echoed as well. The echo goes to the configured remote
        // peer if its address and port are usable, otherwise back to the sender.
        if (n >= 0) {
            const bool toRemote = m_config.remoteValid && ValidPort(m_config.remotePort, false);
            m_udpOut.push_back(UdpOut{std::string(buffer, static_cast<std::size_t>(n)),
                                      toRemote ? m_config.remoteIp : ntohl(from.sin_addr.s_addr),
                                      toRemote ? static_cast<std::uint16_t>(m_config.remotePort)
                                               : ntohs(from.sin_port)});
        }
    }
    UpdateEvents();
}

} // namespace convsim
