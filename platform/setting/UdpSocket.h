#pragma once

#include "core/UniqueFd.h"
#include "platform/setting/DatagramPort.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace setting {

// The library's UDP socket for one call: non-blocking, bound to an ephemeral port of
// every local address, closed when the call returns.
class UdpSocket final : public DatagramPort
{
public:
    [[nodiscard]] bool Open(std::string* error);
    [[nodiscard]] bool EnableBroadcast(std::string* error);

    // Asks for a receive buffer of the given size, beyond net.core.rmem_max where the
    // process may (SO_RCVBUFFORCE); returns what the kernel granted.
    int GrowReceiveBuffer(int bytes);

    // Only datagrams from this address and port are received from now on.
    [[nodiscard]] bool Connect(std::uint32_t address, std::uint16_t port, std::string* error);

    [[nodiscard]] bool SendTo(std::uint32_t address, std::uint16_t port, std::string_view bytes,
                              std::string* error) override;
    [[nodiscard]] bool Send(std::string_view bytes, std::string* error) override;
    [[nodiscard]] bool WaitReadable(std::int64_t deadlineMs) override;
    [[nodiscard]] bool Receive(std::string* datagram, std::uint32_t* fromAddress,
                               std::uint16_t* fromPort) override;

private:
    UniqueFd m_fd;
};

} // namespace setting
