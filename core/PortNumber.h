#pragma once

#include <cstdint>
#include <string_view>

// A TCP or UDP port number as a text that no one sees before it is used (an
// environment variable, an option): decimal digits only, 1 to 65535.
[[nodiscard]] bool ParsePortNumber(std::string_view text, std::uint16_t* port);
