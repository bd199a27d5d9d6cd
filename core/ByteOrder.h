#pragma once

#include <cstdint>

// Words in records and packets, read and written byte by byte so neither the host's byte
// order nor the alignment of the buffer matters: little-endian in the driver's records,
// VCom.inf and the device protocol, network order (big-endian) in RFC 2217's values.

[[nodiscard]] inline std::uint16_t ReadLe16(const void* at)
{
    const auto* p = static_cast<const unsigned char*>(at);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

[[nodiscard]] inline std::uint32_t ReadLe32(const void* at)
{
    const auto* p = static_cast<const unsigned char*>(at);
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void WriteLe16(void* at, std::uint16_t value)
{
    auto* p = static_cast<unsigned char*>(at);
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

inline void WriteLe32(void* at, std::uint32_t value)
{
    auto* p = static_cast<unsigned char*>(at);
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

[[nodiscard]] inline std::uint32_t ReadBe32(const void* at)
{
    const auto* p = static_cast<const unsigned char*>(at);
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

inline void WriteBe32(void* at, std::uint32_t value)
{
    auto* p = static_cast<unsigned char*>(at);
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    }
}
