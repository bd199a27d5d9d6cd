#pragma once

#include "core/UniqueFd.h"

#include <cstdint>
#include <deque>
#include <string>

namespace convsim {

// The emulator's one protocol socket, bound to the protocol port of every address: it
// receives broadcasts to 127.255.255.255 (a socket bound to one unicast address would
// not) and unicasts to every device's address alike, and learns which address each
// datagram was sent to (IP_PKTINFO). Replies leave from the replying device's own
// address. A burst of replies that the send buffer cannot take waits in a queue.
class ProtocolEndpoint
{
public:
    // Port 0 takes a free port.
    [[nodiscard]] bool Open(std::uint16_t port, std::string* error);
    [[nodiscard]] int Fd() const { return m_fd.Get(); }
    // The port bound.
    [[nodiscard]] std::uint16_t Port() const { return m_port; }

    struct Datagram
    {
        std::string bytes;
        std::uint32_t from = 0;
        std::uint16_t fromPort = 0;
        std::uint32_t to = 0; // the address it was sent to
    };

    // One waiting datagram; false when none is waiting.
    [[nodiscard]] bool Receive(Datagram* datagram);

    void Send(std::string bytes, std::uint32_t from, std::uint32_t to, std::uint16_t toPort);

    // Sends what the queue holds until the socket would block.
    void Flush();
    [[nodiscard]] bool Pending() const { return !m_queue.empty(); }

private:
    struct Outgoing
    {
        std::string bytes;
        std::uint32_t from;
        std::uint32_t to;
        std::uint16_t toPort;
    };
    // False when the socket would block.
    bool SendNow(const Outgoing& datagram);

    UniqueFd m_fd;
    std::uint16_t m_port = 0;
    std::deque<Outgoing> m_queue;
};

} // namespace convsim
