#include "cli/DeviceLookup.h"

#include "core/ErrorText.h"
#include "core/GbkText.h"
#include "devices/AddressText.h"
#include "platform/setting/DiscoveryTargets.h"

#include <cctype>
#include <cstdio>

namespace lookup {
namespace {

// A MAC text with the byte separators and letter case that do not matter made alike.
std::string MacKey(std::string_view mac)
{
    std::string key(mac);
    for (char& c : key) {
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

namespace {

// Names on standard error what the search's sweep leaves out: one search sweeps at most
// setting::MaxSweepAddresses addresses of its ranges.
void WarnLeftOut()
{
    constexpr std::size_t Named = 10;
    const std::vector<setting::AddressRange> leftOut = setting::DiscoveryTargets(nullptr).leftOut;
    std::size_t addresses = 0;
    for (std::size_t i = 0; i < leftOut.size(); ++i) {
        addresses += static_cast<std::size_t>(leftOut[i].last - leftOut[i].first) + 1;
        if (i < Named) {
            std::fprintf(stderr,
                         "pelrinctl: left out of the sweep, which covers at most %zu addresses: "
                         "%s\n",
                         setting::MaxSweepAddresses, setting::RangeText(leftOut[i]).c_str());
        }
    }
    if (leftOut.size() > Named) {
        std::fprintf(stderr, "pelrinctl: %zu more ranges left out of the sweep\n",
                     leftOut.size() - Named);
    }
    if (!leftOut.empty()) {
        std::fprintf(stderr, "pelrinctl: %zu %s left out of the sweep in all\n", addresses,
                     addresses == 1 ? "address" : "addresses");
    }
}

} // namespace

std::vector<DeviceEntry> Search(std::int32_t timeoutMs)
{
    WarnLeftOut();
    std::vector<DeviceEntry> devices;
    (void)SearchConverters(
        timeoutMs,
        [](const SearchProgress* progress, void* context) -> std::int32_t {
            if (progress->entry) {
                static_cast<std::vector<DeviceEntry>*>(context)->push_back(*progress->entry);
            }
            return 0;
        },
        &devices);
    return devices;
}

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
    if (const DeviceEntry* entry = Match(devices, device)) {
        *found = *entry;
        return true;
    }
    return Fail(error, "no device " + std::string(device) + " answered a search of " +
                           std::to_string(timeoutMs) + " ms (" + std::to_string(devices.size()) +
                           " devices answered)");
}

} // namespace lookup
