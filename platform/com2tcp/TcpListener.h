#pragma once

#include "core/UniqueFd.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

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

    // While one client is served, the next ones are taken from the kernel's queue and held
    // here, in order, so that each can be told of as it arrives; what they send waits in
    // their sockets. HeldFd() is the listening socket under another descriptor, to be
    // watched for them beside the one served (an epoll set takes a descriptor once).
    int HeldFd() const { return m_heldFd.Get(); }
    [[nodiscard]] bool HoldFull() const { return m_held.size() >= MaxHeld; }
    // Takes one waiting client into the held ones: false when none waits or all are held.
    [[nodiscard]] bool HoldNext(std::string& peer, std::string* error = nullptr);
    // The client held longest, if any.
    [[nodiscard]] bool TakeHeld(UniqueFd& connection, std::string& peer);

    int Fd() const { return m_fd.Get(); }
    std::uint16_t Port() const { return m_port; }

private:
    static constexpr std::size_t MaxHeld = 8;

    UniqueFd m_fd;
    UniqueFd m_heldFd;
    std::uint16_t m_port = 0;
    std::deque<std::pair<UniqueFd, std::string>> m_held;
};
