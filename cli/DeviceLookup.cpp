/*
 * Decides whether a text can name a device and finds that device among those answering a search.
 * FindDevice runs Search once and lets Match pick from the result; CheckDeviceText needs no
 * network and can run before both. MAC texts are compared through MacKey, addresses as plain text.
 */
#include "cli/DeviceLookup.h"

#include "core/ErrorText.h"
#include "core/GbkText.h"
#include "devices/AddressText.h"
#include "devices/DeviceRecords.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace lookup {
namespace {

// A MAC text with the byte separators and letter case that do not matter made alike.
std::string MacKey(std::string_view mac)
{
    std::string key(mac);
    for (char& c : key) {
        // toupper is undefined for negative values other than EOF, hence the cast through unsigned
        // char.
        c = c == ':' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return key;
}

bool IsMacText(std::string_view text)
{
    constexpr std::size_t Length = 17; // "02-50-4C-00-00-01"
    if (text.size() != Length) {
        return false;
    }
    for (std::size_t i = 0; i < Length; ++i) {
        // Separators stand at indexes 2, 5, 8, 11 and 14, the ones that leave 2 when divided by 3.
        const bool separator = i % 3 == 2;
        if (separator ? text[i] != ':' && text[i] != '-'
                      : !std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

bool CheckDeviceText(std::string_view device, std::string* error)
{
    std::uint32_t address = 0;
    if (IsMacText(device) || fields::ParseStrictAddress(device, &address)) {
        return true;
    }
    return Fail(error, "'" + std::string(device) +
                           "' is no DEVICE: give its MAC (02-50-4C-00-00-01) or its IPv4 address");
}

std::string MacOf(const DeviceEntry& entry)
{
    return std::string(gbk::FieldText(entry.macText, sizeof entry.macText));
}

std::string IpOf(const DeviceEntry& entry)
{
    return std::string(gbk::FieldText(entry.ipText, sizeof entry.ipText));
}

std::vector<DeviceEntry> Search(std::int32_t timeoutMs)
{
    auto table = std::make_unique<DeviceTable>();
    const std::int32_t found = FindConverter(table->entries, DeviceTableCapacity, 1, timeoutMs);
    // Clamped before it is used: a negative count would become a huge size_t, and one above the
    // capacity would run past the table.
    const auto count = static_cast<std::size_t>(std::clamp(found, 0, DeviceTableCapacity));
    return {table->entries, table->entries + count};
}

// The pointer leads into devices, so it holds only while that vector lives unchanged. The first
// match wins.
const DeviceEntry* Match(const std::vector<DeviceEntry>& devices, std::string_view device)
{
    const std::string key = MacKey(device);
    for (const DeviceEntry& entry : devices) {
        if (IpOf(entry) == device || MacKey(MacOf(entry)) == key) {
            return &entry;
        }
    }
    return nullptr;
}

bool FindDevice(std::string_view device, std::int32_t timeoutMs, DeviceEntry* found,
                std::string* error)
{
    const std::vector<DeviceEntry> devices = Search(timeoutMs);
    // The match lies in the local vector, so it is copied out before the return.
    if (const DeviceEntry* entry = Match(devices, device)) {
        *found = *entry;
        return true;
    }
    return Fail(error, "no device " + std::string(device) + " answered a search of " +
                           std::to_string(timeoutMs) + " ms (" + std::to_string(devices.size()) +
                           (devices.size() == 1 ? " device" : " devices") + " answered)");
}

} // namespace lookup
