#pragma once

#include <cstdint>
#include <string>

namespace devproto {

// The protocol's UDP port: PELRIN_DEVICE_PORT when set (a number 1 to 65535), else
// DefaultPort. False with a reason when the variable holds anything else.
[[nodiscard]] bool ProtocolPort(std::uint16_t* port, std::string* error = nullptr);

// A port number text, 1 to 65535, digits only.
[[nodiscard]] bool ParsePort(const std::string& text, std::uint16_t* port);

} // namespace devproto
