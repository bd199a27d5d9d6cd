#pragma once

#include "platform/setting/setting.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// One device's settings read and written through the device core; device is how the
// user named it, for the error lines. Each call returns ExitSuccess or the exit status
// of its failure, with *error saying what happened.
namespace settingscalls {

// ExitNoAnswer when the device does not answer.
[[nodiscard]] int Read(const DeviceEntry& entry, std::string_view device, ConverterSettings* block,
                       std::string* error);

// Finds the device (lookup::FindDevice) and reads its settings.
[[nodiscard]] int FindAndRead(std::string_view device, std::int32_t timeoutMs, DeviceEntry* entry,
                              ConverterSettings* block, std::string* error);

// Writes block and reads it back: ExitFailure when the device refused it or keeps other
// values for some keys (naming each), ExitNoAnswer when it was silent.
[[nodiscard]] int WriteAndConfirm(const DeviceEntry& entry, std::string_view device,
                                  const ConverterSettings& block, std::span<const std::string> keys,
                                  std::string* error);

// The status of a device call that failed: ExitFailure with "<what> of <device> was
// refused" when the device still answers, else ExitNoAnswer with "... did not answer".
[[nodiscard]] int TurnedDown(const DeviceEntry& entry, std::string_view device,
                             const std::string& what, std::string* error);

} // namespace settingscalls
