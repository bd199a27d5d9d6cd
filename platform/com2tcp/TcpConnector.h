#pragma once

#include "core/UniqueFd.h"

#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <vector>

// One non-blocking attempt to connect to host:port, trying each address the name
// resolves to in turn, driven by the bridge's loop.
class TcpConnector
{
public:
    enum class Status
    {
        InProgress, // wait for POLLOUT on Fd(), then call Continue()
        Connected,  // Take() the socket
        Failed,     // every address failed; the error says why
    };

    [[nodiscard]] Status Begin(const std::string& host, std::uint16_t port,
                               std::string* error = nullptr);
    [[nodiscard]] Status Continue(std::string* error = nullptr);

    int Fd() const { return m_socket.Get(); }
    UniqueFd Take() { return std::move(m_socket); }
    void Cancel() { m_socket.Reset(); }

private:
    struct Address
    {
        sockaddr_storage storage;
        socklen_t length;
    };

    // Starts connecting to the next untried address.
    Status TryNext(std::string* error);

    std::vector<Address> m_addresses;
    std::size_t m_next = 0;
    UniqueFd m_socket;
    std::string m_lastError;
};
