#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The one rule for IPv4 texts that no one sees before they are used: what a socket is
// given, what pelrinctl takes, what the device core checks.
namespace netaddr {

// Exactly four decimal numbers 0 to 255 joined by dots, no leading zeros, no white
// space, no sign, nothing before or after ("127.1", "0x7f.0.0.1", "127.0.0.1 " and
// "127.000.0.1" are all refused). The address comes out most significant byte first.
[[nodiscard]] bool ParseIpv4(std::string_view text, std::uint32_t* address);

[[nodiscard]] std::string FormatIpv4(std::uint32_t address);

// 224.0.0.0/4.
[[nodiscard]] constexpr bool IsMulticast(std::uint32_t address)
{
    return (address >> 28) == 0xE;
}

// 240.0.0.0/4, the reserved block that holds the limited broadcast 255.255.255.255.
[[nodiscard]] constexpr bool IsReserved(std::uint32_t address)
{
    return (address >> 28) == 0xF;
}

} // namespace netaddr
