#pragma once

#include "platform/setting/setting.h"

#include <cstddef>
#include <cstdint>

// The application's device records: DeviceEntry and ConverterSettings as the
// device-access library lays them out, the table of the last search, and the single
// instances every device command works on.

constexpr int DeviceTableCapacity = 1000;
// The list fill stamps this into every entry it shows.
constexpr std::uint16_t ListedDeviceTypeWord = ConverterTypeRqn2000;

// A device's login password: at most 16 bytes of GBK text, sent in a 17-byte buffer.
constexpr std::size_t DevicePasswordMaxBytes = 16;

struct DeviceTable
{
    DeviceEntry entries[DeviceTableCapacity];
    std::int32_t count;
};
static_assert(offsetof(DeviceTable, count) == 42000);

// The application's single instances: the last search and the settings block of the
// device being edited. Both start as zero bytes.
extern DeviceTable g_deviceTable;
extern ConverterSettings g_converterSettings;
