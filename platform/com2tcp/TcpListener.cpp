/*
 * Opens the server's listening socket and hands out its clients, either directly or through a
 * short queue. Listen() must succeed first. Accept() takes a client from the kernel, HoldNext()
 * does the same but stores it in m_held, and TakeHeld() returns the stored ones oldest first. Held
 * clients arrived before those still in the kernel's queue, so a caller that wants arrival order
 * empties TakeHeld() before it calls Accept().
 */
#include "platform/com2tcp/TcpListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Clients beyond the one being served wait here until it leaves.
constexpr int Backlog = 8;

std::string AddressText(const sockaddr_storage& address)
{
    char text[INET6_ADDRSTRLEN] = "?";
    std::uint16_t port = 0;
    if (address.ss_family == AF_INET6) {
        const auto& a6 = reinterpret_cast<const sockaddr_in6&>(address);
        // On a socket that serves both families an IPv4 client shows up as a mapped IPv6 address.
        // Its last four bytes, from index 12, are the IPv4 address, printed in the usual dotted
        // form.
        if (IN6_IS_ADDR_V4MAPPED(&a6.sin6_addr)) {
            inet_ntop(AF_INET, &a6.sin6_addr.s6_addr[12], text, sizeof text);
        } else {
            inet_ntop(AF_INET6, &a6.sin6_addr, text, sizeof text);
        }
        port = ntohs(a6.sin6_port);
    } else if (address.ss_family == AF_INET) {
        const auto& a4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &a4.sin_addr, text, sizeof text);
        port = ntohs(a4.sin_port);
    }
    return std::string(text) + ":" + std::to_string(port);
}

// Returns a listening socket on all addresses of the family, or an invalid descriptor with the
// reason in err; err is left untouched on success.
UniqueFd BindAll(int family, std::uint16_t port, int& err)
{
    UniqueFd fd(socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        err = errno;
        return fd;
    }
    const int on = 1;
    const int off = 0;
    // A restarted bridge must get its port back while old connections sit in TIME_WAIT.
    (void)setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage address{};
    socklen_t length;
    // IPV6_V6ONLY is turned off before bind() so that this one socket takes IPv4 clients too,
    // whatever the system's default is.
    if (family == AF_INET6) {
        (void)setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        auto& a6 = reinterpret_cast<sockaddr_in6&>(address);
        a6.sin6_family = AF_INET6;
        a6.sin6_addr = in6addr_any;
        a6.sin6_port = htons(port);
        length = sizeof a6;
    } else {
        auto& a4 = reinterpret_cast<sockaddr_in&>(address);
        a4.sin_family = AF_INET;
        a4.sin_addr.s_addr = htonl(INADDR_ANY);
        a4.sin_port = htons(port);
        length = sizeof a4;
    }
    if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        listen(fd.Get(), Backlog) != 0) {
        // Saved before Reset(), as closing the socket may overwrite errno.
        err = errno;
        fd.Reset();
    }
    return fd;
}

} // namespace

bool TcpListener::Listen(std::uint16_t port, std::string* error)
{
    int err = 0;
    m_fd = BindAll(AF_INET6, port, err);
    // Falls back to IPv4 only when the host lacks IPv6. Other errors, such as a port already in
    // use, are reported as they are.
    if (!m_fd.Valid() && (err == EAFNOSUPPORT || err == EADDRNOTAVAIL)) {
        m_fd = BindAll(AF_INET, port, err);
    }
    if (!m_fd.Valid()) {
        if (error) {
            *error = "cannot listen on port " + std::to_string(port) + ": " + std::strerror(err);
        }
        return false;
    }
    m_heldFd.Reset(fcntl(m_fd.Get(), F_DUPFD_CLOEXEC, 0));
    // Reads the port back from the kernel, since for port 0 the number is chosen during bind().
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(m_fd.Get(), reinterpret_cast<sockaddr*>(&bound), &length);
    m_port = bound.ss_family == AF_INET6
                 ? ntohs(reinterpret_cast<const sockaddr_in6&>(bound).sin6_port)
                 : ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port);
    return true;
}

bool TcpListener::Accept(UniqueFd& connection, std::string& peer, std::string* error)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // Accepted sockets do not inherit the listener's non-blocking mode on Linux, so both flags are
    // asked for again here.
    const int fd = accept4(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), &length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        // A client that gave up while waiting (ECONNABORTED) or a signal is no failure.
        const bool quiet =
            errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED;
        if (error) {
            *error = quiet ? std::string() : std::string(std::strerror(errno));
        }
        return false;
    }
    connection.Reset(fd);
    peer = AddressText(address);
    return true;
}

bool TcpListener::HoldNext(std::string& peer, std::string* error)
{
    UniqueFd connection;
    // The room is checked first: once a client is accepted it has left the kernel's queue, and
    // with no place here its connection would be closed. When the hold is full, error is not
    // written.
    if (HoldFull() || !Accept(connection, peer, error)) {
        return false;
    }
    m_held.emplace_back(std::move(connection), peer);
    return true;
}

bool TcpListener::TakeHeld(UniqueFd& connection, std::string& peer)
{
    if (m_held.empty()) {
        return false;
    }
    connection = std::move(m_held.front().first);
    peer = std::move(m_held.front().second);
    m_held.pop_front();
    return true;
}
