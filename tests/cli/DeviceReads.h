#pragma once

#include "platform/setting/setting.h"

#include <string>
#include <string_view>

// A device's settings as the library reads them, to hold pelrinctl's work against.

// The device's settings record; a failed read fails the test.
ConverterSettings ReadBlock(const DeviceEntry& entry);

// One setting of the record as show and export print it.
std::string Shown(const ConverterSettings& block, std::string_view key);
