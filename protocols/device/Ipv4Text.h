#pragma once

#include "core/Ipv4Text.h"

#include <cstdint>
#include <netinet/in.h>

// What the protocol adds to the IPv4 texts of core/: socket addresses, loopback.
namespace netaddr {

// The socket address of an IPv4 address and port, both in host byte order.
[[nodiscard]] sockaddr_in SocketAddress(std::uint32_t address, std::uint16_t port);

// 127.0.0.0/8, the loopback network.
[[nodiscard]] constexpr bool IsLoopback(std::uint32_t address)
{
    return (address >> 24) == 127;
}

} // namespace netaddr
