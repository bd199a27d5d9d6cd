#include "platform/setting/UdpSocket.h"

#include "core/ErrorText.h"
#include "protocols/device/Ipv4Text.h"

#include "core/MonotonicClock.h"
#include "protocols/device/DeviceProtocol.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace setting {

namespace {

// Errors after which the next try may well succeed.
bool Transient(int error)
{
    // ECONNREFUSED belongs here because it can report an ICMP answer to an earlier datagram, not a
    // fault of the current one.
    return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS || error == ECONNREFUSED ||
           error == EHOSTUNREACH || error == ENETUNREACH;
}

} // namespace

bool UdpSocket::Open(std::string* error)
{
    m_fd.Reset(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!m_fd.Valid()) {
        return FailErrno(error, "socket");
    }
    // Port 0 lets the kernel choose a free port.
    const sockaddr_in any = netaddr::SocketAddress(INADDR_ANY, 0);
    if (bind(m_fd.Get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        return FailErrno(error, "bind");
    }
    return true;
}

bool UdpSocket::EnableBroadcast(std::string* error)
{
    // Without this option the kernel refuses a send to a broadcast address with EACCES, which
    // Transient does not cover, so SendTo would fail.
    const int on = 1;
    if (setsockopt(m_fd.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        return FailErrno(error, "SO_BROADCAST");
    }
    return true;
}

int UdpSocket::GrowReceiveBuffer(int bytes)
{
    // SO_RCVBUFFORCE needs CAP_NET_ADMIN; without it SO_RCVBUF is capped at rmem_max.
    if (setsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
        (void)setsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
    // Stays 0 if the size cannot be read. Linux reports twice the size that was set, as it counts
    // its own bookkeeping, so the result can exceed bytes.
    int granted = 0;
    socklen_t length = sizeof granted;
    getsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVBUF, &granted, &length);
    return granted;
}

bool UdpSocket::Connect(std::uint32_t address, std::uint16_t port, std::string* error)
{
    const sockaddr_in peer = netaddr::SocketAddress(address, port);
    if (connect(m_fd.Get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        return FailErrno(error, "connect");
    }
    return true;
}

bool UdpSocket::SendTo(std::uint32_t address, std::uint16_t port, std::string_view bytes,
                       std::string* error)
{
    const sockaddr_in peer = netaddr::SocketAddress(address, port);
    for (;;) {
        const ssize_t n = sendto(m_fd.Get(), bytes.data(), bytes.size(), 0,
                                 reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
        // True therefore does not mean the datagram left: with a full queue or no route it is
        // lost, just as it could be on the network.
        if (n >= 0 || Transient(errno)) {
            return true;
        }
        if (errno != EINTR) {
            return FailErrno(error, "sendto");
        }
    }
}

bool UdpSocket::Send(std::string_view bytes, std::string* error)
{
    for (;;) {
        const ssize_t n = send(m_fd.Get(), bytes.data(), bytes.size(), 0);
        if (n >= 0 || Transient(errno)) {
            return true;
        }
        // A signal interrupted the call before anything was sent, so the same datagram is tried
        // again.
        if (errno != EINTR) {
            return FailErrno(error, "send");
        }
    }
}

bool UdpSocket::WaitReadable(std::int64_t deadlineMs)
{
    for (;;) {
        pollfd pfd{m_fd.Get(), POLLIN, 0};
        // The wait is worked out anew from the absolute deadline on each pass, so repeated signals
        // do not prolong it.
        const int ready = poll(&pfd, 1, MsUntil(deadlineMs));
        // poll also wakes for a pending socket error, so true does not promise a datagram; Receive
        // may still return false.
        if (ready > 0) {
            return true;
        }
        if (ready == 0) {
            return false;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

bool UdpSocket::Receive(std::string* datagram, std::uint32_t* fromAddress, std::uint16_t* fromPort)
{
    // One byte more than the largest message, so an oversized datagram shows as such
    // instead of being cut to a plausible size.
    char buffer[devproto::MaxMessageSize + 1];
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(m_fd.Get(), buffer, sizeof buffer, MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // EAGAIN: nothing waiting. ECONNREFUSED and the like: an ICMP error of an
            // earlier send, now consumed.
            return false;
        }
        // With MSG_TRUNC, n is the datagram's full length even when the buffer held less, so it is
        // capped to what was copied. An oversized datagram comes out as MaxMessageSize + 1 bytes.
        const auto size = std::min(static_cast<std::size_t>(n), sizeof buffer);
        datagram->assign(buffer, size);
        *fromAddress = ntohl(from.sin_addr.s_addr);
        *fromPort = ntohs(from.sin_port);
        return true;
    }
}

} // namespace setting
