/*
 * Lets a test spell a telnet stream by name and build it from pieces: Join({{IAC, DO, SGA},
 * {'a'}}) gives the four bytes of a request followed by one data byte.
 */
#pragma once

// Names for the telnet bytes that the codec's tests write their streams with.
#include "protocols/telnet/TelnetCodec.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t IAC = TelnetCodec::Iac;
inline constexpr std::uint8_t DONT = TelnetCodec::Dont;
inline constexpr std::uint8_t DO = TelnetCodec::Do;
inline constexpr std::uint8_t WONT = TelnetCodec::Wont;
inline constexpr std::uint8_t WILL = TelnetCodec::Will;
inline constexpr std::uint8_t SB = TelnetCodec::Sb;
inline constexpr std::uint8_t SE = TelnetCodec::Se;
// A literal, like TTYPE below, while the other names take their values from TelnetCodec and follow
// any change there.
inline constexpr std::uint8_t NOP = 241;
inline constexpr std::uint8_t BINARY = TelnetCodec::OptionBinary;
inline constexpr std::uint8_t SGA = TelnetCodec::OptionSuppressGoAhead;
inline constexpr std::uint8_t TTYPE = 24;
inline constexpr std::uint8_t COM_PORT = TelnetCodec::OptionComPort;

// The streams one after the other.
inline Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}
