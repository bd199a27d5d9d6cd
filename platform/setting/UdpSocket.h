#pragma once

#include "core/UniqueFd.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace setting {

// The library's UDP socket for one call: non-blocking, bound to an ephemeral port of
// every local address, closed when the call returns.
class UdpSocket
{
public:
    [[nodiscard]] bool Open(std::string* error);
    [[nodiscard]] bool EnableBroadcast(std::string* error);

    // Asks for a receive buffer of the given size, beyond net.core.rmem_max where the
    // process may (SO_RCVBUFFORCE); returns what the kernel granted.
    int GrowReceiveBuffer(int bytes);

    // Only datagrams from this address and port are received from now on.
    [[nodiscard]] bool Connect(std::uint32_t address, std::uint16_t port, std::string* error);

    // One datagram. A full send buffer or a pending ICMP error counts as a lost
    // datagram (true): the caller's retransmission covers it.
    [[nodiscard]] bool SendTo(std::uint32_t address, std::uint16_t port, std::string_view bytes,
                              std::string* error);
    [[nodiscard]] bool Send(std::string_view bytes, std::string* error);

    // Waits until a datagram may be read; false when the deadline passes first.
    [[nodiscard]] bool WaitReadable(std::int64_t deadlineMs);

    // Takes one waiting datagram; false when none is waiting.
    [[nodiscard]] bool Receive(std::string* datagram, std::uint32_t* fromAddress,
                               std::uint16_t* fromPort);

private:
    UniqueFd m_fd;
};

} // namespace setting
