#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Dotted-decimal address texts of the records and the 4-byte addresses the address
// fields edit. An address is one 32-bit number, the first number of the text being its
// most significant byte.
namespace fields {

// Reads "%d.%d.%d.%d": four decimal numbers (each may have leading white space and a
// sign) separated by dots; each number counts modulo 256 (its low 8 bits), so
// 192.168.1.300 is 192.168.1.44. Whatever follows the fourth number is ignored. A text
// that does not hold four numbers gives false and the address 0.
[[nodiscard]] bool ParseAddress(std::string_view text, std::uint32_t* address);

// The strict form for texts that no one sees before they are used: core's one IPv4 rule
// (netaddr::ParseIpv4: four numbers 0 to 255 joined by dots, no leading zeros).
[[nodiscard]] bool ParseStrictAddress(std::string_view text, std::uint32_t* address);

// The four bytes, most significant first, as unsigned numbers joined by dots.
[[nodiscard]] std::string FormatAddress(std::uint32_t address);

// The longest text FormatAddress makes, with its NUL ("255.255.255.255").
constexpr std::size_t AddressTextBytes = 16;

[[nodiscard]] bool ReadAddressField(const char* field, std::size_t width, std::uint32_t* address);

// Puts the address text and its NUL (at most 16 bytes) at the start of the field and
// leaves the rest of the field as it was.
template <std::size_t Width> void WriteAddressField(char (&field)[Width], std::uint32_t address);

void WriteAddressText(char* field, std::uint32_t address);

template <std::size_t Width> void WriteAddressField(char (&field)[Width], std::uint32_t address)
{
    static_assert(Width >= AddressTextBytes, "an address text needs 16 bytes");
    WriteAddressText(field, address);
}

template <std::size_t Width>
[[nodiscard]] bool ReadAddressField(const char (&field)[Width], std::uint32_t* address)
{
    return ReadAddressField(field, Width, address);
}

} // namespace fields
