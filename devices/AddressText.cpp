#include "devices/AddressText.h"

#include "core/GbkText.h"
#include "core/Ipv4Text.h"

#include <cstdio>
#include <cstring>

namespace fields {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// One "%d" conversion, kept modulo 256 as it goes so no length of digits overflows.
bool ParseByte(std::string_view text, std::size_t* position, std::uint8_t* byte)
{
    std::size_t i = *position;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // A sign without a digit fails too, and the caller's position and byte are left as they were.
    if (i >= text.size() || !IsDigit(text[i])) {
        return false;
    }
    unsigned value = 0;
    while (i < text.size() && IsDigit(text[i])) {
        // Masking at each step gives the same low byte as masking at the end: 300 runs 3, 30, 300
        // and leaves 44. With a minus sign, 1 becomes 255.
        value = (value * 10 + static_cast<unsigned>(text[i] - '0')) & 0xFFu;
        ++i;
    }
    // The low 8 bits of a negative number in two's complement.
    *byte = static_cast<std::uint8_t>(negative ? (0x100u - value) & 0xFFu : value);
    *position = i;
    return true;
}

} // namespace

bool ParseAddress(std::string_view text, std::uint32_t* address)
{
    std::uint32_t result = 0;
    std::size_t position = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (position >= text.size() || text[position] != '.') {
                *address = 0;
                return false;
            }
            ++position;
        }
        std::uint8_t byte = 0;
        if (!ParseByte(text, &position, &byte)) {
            *address = 0;
            return false;
        }
        result = (result << 8) | byte;
    }
    *address = result;
    return true;
}

std::string FormatAddress(std::uint32_t address)
{
    char text[AddressTextBytes];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xFFu,
                  (address >> 16) & 0xFFu, (address >> 8) & 0xFFu, address & 0xFFu);
    return text;
}

bool ReadAddressField(const char* field, std::size_t width, std::uint32_t* address)
{
    return ParseAddress(gbk::FieldText(field, width), address);
}

void WriteAddressText(char* field, std::uint32_t address)
{
    const std::string text = FormatAddress(address);
    std::memcpy(field, text.c_str(), text.size() + 1);
}

bool ParseStrictAddress(std::string_view text, std::uint32_t* address)
{
    return netaddr::ParseIpv4(text, address);
}

} // namespace fields
