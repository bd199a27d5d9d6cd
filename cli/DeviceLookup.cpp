#include "cli/DeviceLookup.h"

#include "core/ErrorText.h"
#include "core/GbkText.h"
#include "core/Ipv4Text.h"
#include "devices/DeviceOperations.h"
#include "platform/setting/DiscoveryTargets.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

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

bool IsAddressText(std::string_view text)
{
    std::uint32_t address = 0;
    return netaddr::ParseIpv4(text, &address);
}

// Sets an environment variable for this process while it lives, then puts back what it
// held. pelrinctl asks from one thread, before any worker starts.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// The devices at the addresses, asked by unicast alone: the search targets are these
// addresses and nothing else, and the search ends when each has answered.
std::vector<DeviceEntry> AskAt(const std::vector<std::string>& addresses, std::int32_t timeoutMs)
{
    std::string list;
    for (const std::string& address : addresses) {
        list += (list.empty() ? "" : ",") + address;
    }
    const ScopedVariable targets("PELRIN_DISCOVERY_ADDRS", list);
    const ScopedVariable noSearchFile("PELRIN_SEARCH_FILE", "");
    std::vector<DeviceEntry> entries(addresses.size());
    const std::int32_t found =
        FindConverter(entries.data(), static_cast<std::int32_t>(entries.size()), 1, timeoutMs);
    entries.resize(
        static_cast<std::size_t>(std::clamp(found, 0, static_cast<int>(entries.size()))));
    return entries;
}

std::string Devices(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " device" : " devices");
}

} // namespace

bool CheckDeviceText(std::string_view device, std::string* error)
{
    std::uint32_t address = 0;
    if (IsMacText(device)) {
        return true;
    }
    if (netaddr::ParseIpv4(device, &address)) {
        if (address != 0 && !netaddr::IsMulticast(address) && !netaddr::IsReserved(address)) {
            return true;
        }
        return Fail(error, "'" + std::string(device) +
                               "' is no DEVICE: it is not the address of one host (0.0.0.0, "
                               "multicast and broadcast addresses name none)");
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
    (void)devops::Search(timeoutMs, [&devices](const SearchProgress& progress) {
        if (progress.entry) {
            devices.push_back(*progress.entry);
        }
        return false;
    });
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

std::vector<const DeviceEntry*> FindDevices(const std::vector<std::string>& devices,
                                            std::int32_t timeoutMs,
                                            std::vector<DeviceEntry>* answered)
{
    std::vector<std::string> addresses;
    bool anyMac = false;
    for (const std::string& device : devices) {
        if (!IsAddressText(device)) {
            anyMac = true;
        } else if (std::ranges::find(addresses, device) == addresses.end()) {
            addresses.push_back(device);
        }
    }
    answered->clear();
    if (!addresses.empty()) {
        *answered = AskAt(addresses, timeoutMs);
    }
    if (anyMac) {
        const std::vector<DeviceEntry> searched = Search(timeoutMs);
        answered->insert(answered->end(), searched.begin(), searched.end());
    }
    std::vector<const DeviceEntry*> found;
    for (const std::string& device : devices) {
        // An address is only ever the device that answered from it.
        const DeviceEntry* entry = Match(*answered, device);
        found.push_back(entry && (!IsAddressText(device) || IpOf(*entry) == device) ? entry
                                                                                    : nullptr);
    }
    return found;
}

bool FindDevice(std::string_view device, std::int32_t timeoutMs, DeviceEntry* found,
                std::string* error)
{
    std::vector<DeviceEntry> answered;
    const std::string name(device);
    if (const DeviceEntry* entry = FindDevices({name}, timeoutMs, &answered).front()) {
        *found = *entry;
        return true;
    }
    if (IsAddressText(device)) {
        return Fail(error, "no device answered at " + name + " within " +
                               std::to_string(timeoutMs) + " ms");
    }
    return Fail(error, "no device " + name + " answered a search of " + std::to_string(timeoutMs) +
                           " ms (" + Devices(answered.size()) + " answered)");
}

} // namespace lookup
