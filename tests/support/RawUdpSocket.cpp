/*
 * Gives tests a bare UDP socket to send and read single datagrams with. Open comes first, and once
 * per object, since it overwrites m_fd; the other methods use that descriptor until the destructor
 * closes it. Receive and Port hand out addresses and ports in host byte order.
 */
#include "tests/support/RawUdpSocket.h"

#include "protocols/device/Ipv4Text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

RawUdpSocket::~RawUdpSocket()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool RawUdpSocket::Open(std::uint32_t address, std::uint16_t port)
{
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Set before a bind to port 0, SO_REUSEADDR could get a port that sockets of other
    // tests with it set hold; set after, it only lets later sockets join this one.
    const auto reuse = [&] { setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on); };
    if (port != 0) {
        reuse();
    }
    const sockaddr_in local = netaddr::SocketAddress(address, port);
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // The destructor still closes the socket if only the bind failed.
        return false;
    }
    if (port == 0) {
        reuse();
    }
    return true;
}

bool RawUdpSocket::SendTo(const std::string& bytes, std::uint32_t to, std::uint16_t toPort)
{
    const sockaddr_in peer = netaddr::SocketAddress(to, toPort);
    return sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&peer),
                  sizeof peer) == static_cast<ssize_t>(bytes.size());
}

bool RawUdpSocket::Receive(std::string* bytes, int timeoutMs, std::uint32_t* from,
                           std::uint16_t* fromPort)
{
    pollfd pfd{m_fd, POLLIN, 0};
    // A timeout of 0 only looks, and a negative one waits without end.
    if (poll(&pfd, 1, timeoutMs) <= 0) {
        return false;
    }
    // A longer datagram is cut to this size and its rest is lost.
    char buffer[2048];
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // Linux may drop a datagram with a bad checksum after poll reported it; MSG_DONTWAIT keeps the
    // read from blocking then.
    const ssize_t n = recvfrom(m_fd, buffer, sizeof buffer, MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&peer), &length);
    // An empty datagram gives 0 and counts as received.
    if (n < 0) {
        return false;
    }
    bytes->assign(buffer, static_cast<std::size_t>(n));
    if (from) {
        *from = ntohl(peer.sin_addr.s_addr);
    }
    if (fromPort) {
        *fromPort = ntohs(peer.sin_port);
    }
    return true;
}

std::uint16_t RawUdpSocket::Port() const
{
    // Zeroed, so the result is 0 if getsockname fails.
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
}
