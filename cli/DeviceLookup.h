#pragma once

#include "platform/setting/setting.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Searches the network the way the window's search does and finds a device in what
// answered.
namespace lookup {

// Every device that answered within timeoutMs, however many (the window's table holds
// 1000), in the order of their first answers. What the sweep of the search targets
// leaves out is named on standard error first.
[[nodiscard]] std::vector<DeviceEntry> Search(std::int32_t timeoutMs);

// The device whose MAC text (letters in either case, ':' or '-' between the bytes) or
// IP address is device. False with *error naming the device when none is.
[[nodiscard]] bool FindDevice(std::string_view device, std::int32_t timeoutMs, DeviceEntry* found,
                              std::string* error);

// Whether device is written as a MAC text (six pairs of hex digits joined by ':' or '-')
// or as an IPv4 address (four numbers 0 to 255). False with *error saying what a DEVICE
// is when it is neither: a usage error, found before anything is sent.
[[nodiscard]] bool CheckDeviceText(std::string_view device, std::string* error);

// The same within an earlier search's result.
[[nodiscard]] const DeviceEntry* Match(const std::vector<DeviceEntry>& devices,
                                       std::string_view device);

// The texts of an entry, each up to its NUL or its width.
[[nodiscard]] std::string MacOf(const DeviceEntry& entry);
[[nodiscard]] std::string IpOf(const DeviceEntry& entry);

} // namespace lookup
