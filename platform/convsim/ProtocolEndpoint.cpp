#include "platform/convsim/ProtocolEndpoint.h"

#include "core/ErrorText.h"

#include "protocols/device/DeviceProtocol.h"
#include "protocols/device/Ipv4Text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace convsim {

namespace {

constexpr int SocketBufferBytes = 4 << 20;
// Beyond this a flood of requests loses replies, as an overloaded network would.
constexpr std::size_t MaxQueued = 65536;

void GrowBuffer(int fd, int forced, int plain)
{
    // The forced form passes net.core.*mem_max where the process may (CAP_NET_ADMIN).
    int bytes = SocketBufferBytes;
    // Without the privilege the forced option fails, and the plain one gets as much as the system
    // limit grants.
    if (setsockopt(fd, SOL_SOCKET, forced, &bytes, sizeof bytes) != 0) {
        (void)setsockopt(fd, SOL_SOCKET, plain, &bytes, sizeof bytes);
    }
}

} // namespace

bool ProtocolEndpoint::Open(std::uint16_t port, std::string* error)
{
    m_fd.Reset(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!m_fd.Valid()) {
        return FailErrno(error, "socket");
    }
    const int on = 1;
    // Makes the kernel attach the destination address to each datagram; without it Receive would
    // leave that address at 0.
    setsockopt(m_fd.Get(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    GrowBuffer(m_fd.Get(), SO_RCVBUFFORCE, SO_RCVBUF);
    GrowBuffer(m_fd.Get(), SO_SNDBUFFORCE, SO_SNDBUF);
    sockaddr_in bound = netaddr::SocketAddress(INADDR_ANY, port);
    socklen_t length = sizeof bound;
    // On success getsockname overwrites the requested port with the real one, which matters when 0
    // was asked for.
    if (bind(m_fd.Get(), reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0 ||
        getsockname(m_fd.Get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        return FailErrno(error, "protocol port " + std::to_string(port));
    }
    m_port = ntohs(bound.sin_port);
    return true;
}

bool ProtocolEndpoint::Receive(Datagram* datagram)
{
    // One byte more than the longest message, so an oversized datagram arrives longer than the
    // maximum and can be told from one that just fits.
    char buffer[devproto::MaxMessageSize + 1];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    for (;;) {
        sockaddr_in from{};
        iovec iov{buffer, sizeof buffer};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(m_fd.Get(), &message, MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // With MSG_TRUNC n is the datagram's full length, which may exceed the buffer, hence the
        // cap.
        datagram->bytes.assign(buffer, std::min(static_cast<std::size_t>(n), sizeof buffer));
        datagram->from = ntohl(from.sin_addr.s_addr);
        datagram->fromPort = ntohs(from.sin_port);
        datagram->to = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                datagram->to = ntohl(info.ipi_addr.s_addr);
            }
        }
        return true;
    }
}

bool ProtocolEndpoint::SendNow(const Outgoing& datagram)
{
    sockaddr_in to = netaddr::SocketAddress(datagram.to, datagram.toPort);
    iovec iov{const_cast<char*>(datagram.bytes.data()), datagram.bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    // Sets the source address of the reply. The interface index stays 0, which leaves the choice
    // of interface to routing.
    info.ipi_spec_dst.s_addr = htonl(datagram.from);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    for (;;) {
        if (sendmsg(m_fd.Get(), &message, 0) >= 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        // The full-buffer cases leave the datagram with the caller to send again later; a true
        // result means it is finished with, sent or lost.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) {
            return false;
        }
        // Anything else (an unreachable requester) loses this datagram only, as a network
        // would.
        std::fprintf(stderr, "convsim: reply to port %u lost: %s\n", datagram.toPort,
                     std::strerror(errno));
        return true;
    }
}

void ProtocolEndpoint::Send(std::string bytes, std::uint32_t from, std::uint32_t to,
                            std::uint16_t toPort)
{
    Outgoing datagram{std::move(bytes), from, to, toPort};
    // While older replies wait, a new one joins them instead of going straight to the socket, so
    // replies keep their order.
    if (m_queue.empty() && SendNow(datagram)) {
        return;
    }
    if (m_queue.size() < MaxQueued) {
        m_queue.push_back(std::move(datagram));
    }
}

void ProtocolEndpoint::Flush()
{
    // The front is removed only after SendNow is done with it, so a blocked reply stays first in
    // line.
    while (!m_queue.empty() && SendNow(m_queue.front())) {
        m_queue.pop_front();
    }
}

} // namespace convsim
