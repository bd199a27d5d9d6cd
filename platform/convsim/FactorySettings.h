#pragma once

#include "platform/setting/setting.h"

#include <cstddef>
#include <cstdint>

namespace convsim {

// A new device's settings: static address (DHCP off), mask 255.0.0.0, gateway
// 127.0.0.1, TCP Server on localPort, remote peer 127.0.0.1:5001, 115200 baud, 10 ms
// byte timeout, 1024-byte packets. The bytes the management program never touches
// (and the rest of the gateway range) hold UntouchedPattern, so a test sees whether
// they travel unchanged.
[[nodiscard]] ConverterSettings FactorySettings(std::uint32_t ip, std::uint16_t localPort);

// The gateway's address text and its NUL fill at most the first 16 bytes of its field.
constexpr std::size_t GatewayTextBytes = 16;

// The recognisable, never zero, position-dependent filler of the untouched bytes.
[[nodiscard]] constexpr unsigned char UntouchedPattern(std::size_t offset)
{
    return static_cast<unsigned char>(0x80u | ((offset * 37u) & 0x7Fu));
}

} // namespace convsim
