#pragma once

#include "platform/setting/setting.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// One device's settings read and written with the window's timeouts; device is how the
// user named it, for the error lines.
namespace settingscalls {

// False with *error when the device does not answer.
[[nodiscard]] bool Read(const DeviceEntry& entry, std::string_view device, ConverterSettings* block,
                        std::string* error);

// Finds the device by a search of timeoutMs (lookup::FindDevice) and reads its settings.
[[nodiscard]] bool FindAndRead(std::string_view device, std::int32_t timeoutMs, DeviceEntry* entry,
                               ConverterSettings* block, std::string* error);

// Writes block and reads it back. False with *error when the write or the read fails,
// or when one of the keys reads back another value than block holds (naming each).
[[nodiscard]] bool WriteAndConfirm(const DeviceEntry& entry, std::string_view device,
                                   const ConverterSettings& block,
                                   std::span<const std::string> keys, std::string* error);

} // namespace settingscalls
