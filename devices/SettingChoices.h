#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The choices the device dialog offers for the settings that are picked from a list,
// and how each choice sits in the settings record. The dialog and pelrinctl both take
// them from here, so a value one accepts the other accepts too.
namespace fields {

inline constexpr std::string_view DhcpEnabledText = "ENABLE";
inline constexpr std::string_view DhcpDisabledText = "DISABLE";

// The dhcpOff value of "ENABLE" (0) or "DISABLE" (1); false for any other text.
bool DhcpOffFromText(std::string_view text, std::int32_t* dhcpOff);
// "DISABLE" for a non-zero dhcpOff, else "ENABLE".
[[nodiscard]] std::string_view DhcpText(std::int32_t dhcpOff);

// "TCP Server" is 1, "TCP Client" 0, "UDP" 2; false for any other text.
bool WorkModeFromText(std::string_view text, std::int32_t* workMode);
// The text of a work mode, or an empty view for a value no choice has.
[[nodiscard]] std::string_view WorkModeText(std::int32_t workMode);

// The speeds of the baud-rate list, slowest first.
[[nodiscard]] std::span<const std::int32_t> BaudRates();
[[nodiscard]] bool IsListedBaudRate(std::int32_t baudRate);

} // namespace fields
