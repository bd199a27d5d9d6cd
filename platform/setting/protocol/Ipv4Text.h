#pragma once

#include <cstdint>
#include <netinet/in.h>
#include <string>
#include <string_view>

// Strict dotted-decimal IPv4 texts: the only form of address that may reach a socket.
namespace netaddr {

// Exactly four decimal numbers 0 to 255 joined by dots, no leading zeros, no white
// space, no sign, nothing before or after ("127.1", "0x7f.0.0.1", "127.0.0.1 " and
// "127.000.0.1" are all refused). The address comes out most significant byte first.
[[nodiscard]] bool ParseIpv4(std::string_view text, std::uint32_t* address);

[[nodiscard]] std::string FormatIpv4(std::uint32_t address);

// The socket address of an IPv4 address and port, both in host byte order.
[[nodiscard]] sockaddr_in SocketAddress(std::uint32_t address, std::uint16_t port);

// 127.0.0.0/8, the loopback network.
[[nodiscard]] constexpr bool IsLoopback(std::uint32_t address)
{
    return (address >> 24) == 127;
}

} // namespace netaddr
