#pragma once

#include "platform/setting/setting.h"

#include <span>
#include <string>
#include <string_view>

// The device dialog's settings by name ("ip", "local-port", "baud", ...), for the
// headless tool and its JSON files: each name reads and writes the field of the
// settings record the dialog's control does, converted the way the dialog converts it.
namespace fields {

// The names in the dialog's order, from "ip" to "max-packet".
[[nodiscard]] std::span<const std::string_view> SettingKeys();

// Whether a key's value is written as a number (a JSON number) or as text.
[[nodiscard]] bool IsNumericSetting(std::string_view key);

// The value the dialog shows for key: an address in dotted form (empty when the field
// holds none), a decimal number, or the text of the chosen item (empty for a work
// mode no item has). False for an unknown key.
[[nodiscard]] bool SettingText(const ConverterSettings& block, std::string_view key,
                               std::string* text);

// Puts one value into the block, as the dialog's control would put it. A value the
// control could not hold is refused with *error saying why, and the block keeps what it
// held: an address is four numbers 0 to 255 (empty for a blank field, which is
// 0.0.0.0); a number is a whole decimal 32-bit integer; a choice is one of its list's
// items. The record has no fields for data bits, parity and stop bits: the device
// always runs 8 data bits, no parity, 1 stop bit, and those are the only values taken.
[[nodiscard]] bool AssignSetting(ConverterSettings& block, std::string_view key,
                                 std::string_view value, std::string* error);

} // namespace fields
