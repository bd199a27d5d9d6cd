#pragma once

#include "platform/setting/setting.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Finds the device a DEVICE operand names: an IPv4 address is asked directly, a MAC
// text needs a search.
namespace lookup {

// Every device that answered within timeoutMs, however many (the window's table holds
// 1000), in the order of their first answers. What the sweep of the search targets
// leaves out is named on standard error first.
[[nodiscard]] std::vector<DeviceEntry> Search(std::int32_t timeoutMs);

// The device whose MAC text (letters in either case, ':' or '-' between the bytes) or
// IP address is device. An address is asked alone, by unicast, and answers in one round
// trip, wherever it lies; a MAC text is looked for by a search of timeoutMs. False with
// *error naming the device when none answered.
[[nodiscard]] bool FindDevice(std::string_view device, std::int32_t timeoutMs, DeviceEntry* found,
                              std::string* error);

// The devices of a list at once: every address asked directly, one search for the MAC
// texts when there are any. Each operand's entry, or a null one for a device that did
// not answer.
[[nodiscard]] std::vector<const DeviceEntry*> FindDevices(const std::vector<std::string>& devices,
                                                          std::int32_t timeoutMs,
                                                          std::vector<DeviceEntry>* answered);

// Whether device is written as a MAC text (six pairs of hex digits joined by ':' or '-')
// or as the IPv4 address of one host. False with *error saying what a DEVICE is when it
// is neither: a usage error, found before anything is sent.
[[nodiscard]] bool CheckDeviceText(std::string_view device, std::string* error);

// The same within an earlier search's result.
[[nodiscard]] const DeviceEntry* Match(const std::vector<DeviceEntry>& devices,
                                       std::string_view device);

// The texts of an entry, each up to its NUL or its width.
[[nodiscard]] std::string MacOf(const DeviceEntry& entry);
[[nodiscard]] std::string IpOf(const DeviceEntry& entry);

} // namespace lookup
