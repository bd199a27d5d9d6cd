/*
 * Resolves a host once, then walks the resulting addresses with one non-blocking connect at a
 * time. Begin() fills the list and TryNext() moves the shared index forward until a connect
 * succeeds or is under way. Continue() reads the outcome and goes back to TryNext() after a
 * failure. The index only grows between two Begin() calls, so each address is tried at most once.
 */
#include "platform/com2tcp/TcpConnector.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>

TcpConnector::Status TcpConnector::Begin(const std::string& host, std::uint16_t port,
                                         std::string* error)
{
    m_socket.Reset();
    m_addresses.clear();
    m_next = 0;
    m_lastError = "no address";

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // The lookup itself is synchronous: the caller waits here until the resolver answers, and only
    // the connects that follow are non-blocking.
    if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        if (error) {
            *error = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
        }
        return Status::Failed;
    }
    for (const addrinfo* a = found; a; a = a->ai_next) {
        Address address{};
        if (a->ai_addrlen <= sizeof address.storage) {
            std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
            address.length = a->ai_addrlen;
            m_addresses.push_back(address);
        }
    }
    freeaddrinfo(found);
    return TryNext(error);
}

TcpConnector::Status TcpConnector::Continue(std::string* error)
{
    int soError = 0;
    socklen_t length = sizeof soError;
    // SO_ERROR also reads 0 while a connect is still under way, so this may be called only after
    // poll has reported the socket ready.
    if (getsockopt(m_socket.Get(), SOL_SOCKET, SO_ERROR, &soError, &length) != 0) {
        soError = errno;
    }
    if (soError == 0) {
        return Status::Connected;
    }
    m_lastError = std::strerror(soError);
    // The next attempt makes a new socket, possibly under the same descriptor number, so a caller
    // that watches Fd() has to register it again.
    m_socket.Reset();
    return TryNext(error);
}

TcpConnector::Status TcpConnector::TryNext(std::string* error)
{
    while (m_next < m_addresses.size()) {
        const Address& address = m_addresses[m_next++];
        UniqueFd fd(
            socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd.Valid()) {
            m_lastError = std::strerror(errno);
            continue;
        }
        // A non-blocking connect interrupted by a signal still goes on in the background.
        if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address.storage),
                    address.length) == 0) {
            m_socket = std::move(fd);
            return Status::Connected;
        }
        if (errno == EINPROGRESS || errno == EINTR) {
            m_socket = std::move(fd);
            return Status::InProgress;
        }
        // Each failure overwrites the one before, so the caller hears the reason of the last
        // address tried.
        m_lastError = std::strerror(errno);
    }
    if (error) {
        *error = m_lastError;
    }
    return Status::Failed;
}
