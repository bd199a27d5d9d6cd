#pragma once

#include "core/UniqueFd.h"

#include <cstdint>
#include <string>

// The listening socket of server mode: one port on all addresses, IPv6 and IPv4 alike
// where the host has IPv6, else IPv4 only.
class TcpListener
{
public:
    // port 0 takes any free port; Port() tells which.
    [[nodiscard]] bool Listen(std::uint16_t port, std::string* error = nullptr);

    // Takes the next waiting client, if any: false with an empty error when none is waiting.
    [[nodiscard]] bool Accept(UniqueFd& connection, std::string& peer,
                              std::string* error = nullptr);

    int Fd() const { return m_fd.Get(); }
    std::uint16_t Port() const { return m_port; }

private:
    UniqueFd m_fd;
    std::uint16_t m_port = 0;
};
