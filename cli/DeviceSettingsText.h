#pragma once

#include "platform/setting/setting.h"

#include <span>
#include <string>
#include <string_view>

class DeviceNameTable;

// One device's settings as show and export print them: the device's MAC text, the
// address it answered from, the model and local name the dialog shows, and every
// setting by its key.
namespace settingstext {

// {"mac": ..., "answered-from": ..., "model": ..., "name": ..., "settings": {...}},
// with a number for each numeric setting and a string for the others. A formatVersion
// above 0 comes first as "version": the settings file export writes.
[[nodiscard]] std::string Json(const DeviceEntry& entry, const ConverterSettings& block,
                               const DeviceNameTable& names, int formatVersion = 0);

// The settings of keys as the members of a JSON object, one a line at indent: a number
// for each numeric setting, a string for the others.
[[nodiscard]] std::string Members(const ConverterSettings& block,
                                  std::span<const std::string_view> keys,
                                  const std::string& indent);

// The same as two aligned columns, one line per field.
[[nodiscard]] std::string Text(const DeviceEntry& entry, const ConverterSettings& block,
                               const DeviceNameTable& names);

// The local name of the device as UTF-8, empty without a record.
[[nodiscard]] std::string NameOf(const DeviceEntry& entry, const DeviceNameTable& names);

} // namespace settingstext
