#pragma once

#include "core/MonotonicClock.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace setting {

// What a search or a device call needs of its socket: UdpSocket is the real one; the
// fuzzer feeds its own endless datagrams through it.
class DatagramPort
{
public:
    virtual ~DatagramPort() = default;

    // One datagram. A full send buffer or a pending ICMP error counts as a lost
    // datagram (true): the caller's retransmission covers it.
    [[nodiscard]] virtual bool SendTo(std::uint32_t address, std::uint16_t port,
                                      std::string_view bytes, std::string* error) = 0;
    [[nodiscard]] virtual bool Send(std::string_view bytes, std::string* error) = 0;

    // Waits until a datagram may be read; false when the deadline passes first.
    [[nodiscard]] virtual bool WaitReadable(std::int64_t deadlineMs) = 0;

    // Takes one waiting datagram; false when none is waiting.
    [[nodiscard]] virtual bool Receive(std::string* datagram, std::uint32_t* fromAddress,
                                       std::uint16_t* fromPort) = 0;
};

// Hands each waiting datagram to take(datagram, from, fromPort) until none is waiting,
// take returns false, or untilMs comes: datagrams that never let the socket run dry
// cannot hold the caller past its deadline.
template <typename Take> void DrainUntil(DatagramPort& port, std::int64_t untilMs, Take take)
{
    std::string datagram;
    std::uint32_t from = 0;
    std::uint16_t fromPort = 0;
    while (MonotonicMs() < untilMs && port.Receive(&datagram, &from, &fromPort)) {
        if (!take(datagram, from, fromPort)) {
            return;
        }
    }
}

} // namespace setting
