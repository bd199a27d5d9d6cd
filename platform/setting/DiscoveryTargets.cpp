#include "platform/setting/DiscoveryTargets.h"

#include "core/Ipv4Text.h"
#include "core/RegularFile.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <cstdlib>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <utility>

namespace setting {

namespace {

constexpr std::uint32_t MulticastFirst = 0xE0000000; // 224.0.0.0
constexpr std::uint32_t MulticastLast = 0xEFFFFFFF;  // 239.255.255.255

void AddOnce(std::vector<std::uint32_t>* targets, std::uint32_t address)
{
    if (std::find(targets->begin(), targets->end(), address) == targets->end()) {
        targets->push_back(address);
    }
}

void Refuse(std::vector<TargetError>* errors, std::string_view entry, std::string reason)
{
    // A null errors is allowed: the entry is then dropped without a report.
    if (errors) {
        errors->push_back({std::string(entry), std::move(reason)});
    }
}

// Every address of the prefix; *hostsOnly when its first and last are the network and
// broadcast addresses, which a /31 and a /32 do not have.
bool ParsePrefix(std::string_view entry, std::size_t slash, AddressRange* range, bool* hostsOnly,
                 std::string* reason)
{
    std::uint32_t base = 0;
    if (!netaddr::ParseIpv4(entry.substr(0, slash), &base)) {
        *reason = "not an IPv4 address before the '/'";
        return false;
    }
    const std::string_view bitsText = entry.substr(slash + 1);
    unsigned bits = 0;
    const auto [end, code] =
        std::from_chars(bitsText.data(), bitsText.data() + bitsText.size(), bits);
    // from_chars stops at the first non-digit without failing, so the end must be checked as well:
    // "24x" is refused here. So is a leading zero, as in "024", while a lone "0" passes and meets
    // the /16 limit below.
    if (bitsText.empty() || code != std::errc() || end != bitsText.data() + bitsText.size() ||
        bits > 32 || (bitsText.size() > 1 && bitsText[0] == '0')) {
        *reason = "the prefix length is not a number from 0 to 32";
        return false;
    }
    if (bits < 16) {
        *reason = "covers more than a /16";
        return false;
    }
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    range->first = base & mask;
    range->last = range->first | ~mask;
    *hostsOnly = bits < 31;
    return true;
}

bool ParseSpan(std::string_view entry, std::size_t dash, AddressRange* range, std::string* reason)
{
    if (!netaddr::ParseIpv4(entry.substr(0, dash), &range->first) ||
        !netaddr::ParseIpv4(entry.substr(dash + 1), &range->last)) {
        *reason = "not two IPv4 addresses joined by '-'";
        return false;
    }
    if (range->last < range->first) {
        *reason = "the last address comes before the first";
        return false;
    }
    if (range->last - range->first >= MaxRangeAddresses) {
        *reason = "covers more than a /16";
        return false;
    }
    return true;
}

void AddEntry(std::string_view entry, SearchTargets* targets, std::vector<TargetError>* errors)
{
    std::uint32_t address = 0;
    if (netaddr::ParseIpv4(entry, &address)) {
        AddOnce(&targets->addresses, address);
        return;
    }
    std::string reason = "not an IPv4 address, prefix or range";
    AddressRange range;
    const auto slash = entry.find('/');
    const auto dash = entry.find('-');
    bool hostsOnly = false;
    const bool parsed = slash != std::string_view::npos
                            ? ParsePrefix(entry, slash, &range, &hostsOnly, &reason)
                        : dash != std::string_view::npos ? ParseSpan(entry, dash, &range, &reason)
                                                         : false;
    if (!parsed) {
        Refuse(errors, entry, reason);
        return;
    }
    // An overlap test: a range that reaches multicast space with even one address is refused as a
    // whole.
    if (range.first <= MulticastLast && range.last >= MulticastFirst) {
        Refuse(errors, entry, "holds multicast addresses");
        return;
    }
    if (range.last == INADDR_BROADCAST) {
        Refuse(errors, entry, "holds the broadcast address 255.255.255.255");
        return;
    }
    if (hostsOnly) {
        ++range.first;
        --range.last;
    }
    targets->ranges.push_back(range);
}

std::vector<std::uint32_t> DefaultAddresses()
{
    std::vector<std::uint32_t> targets{INADDR_BROADCAST};
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        return targets;
    }
    for (const ifaddrs* i = interfaces; i; i = i->ifa_next) {
        // An interface without an address has a null ifa_addr. IFF_BROADCAST has to be tested
        // because the broadcast field shares its storage with the peer address of a point-to-point
        // link.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
            !(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr) {
            continue;
        }
        const auto* broadcast = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr);
        AddOnce(&targets, ntohl(broadcast->sin_addr.s_addr));
    }
    freeifaddrs(interfaces);
    return targets;
}

} // namespace

std::size_t SearchTargets::SweepSize() const
{
    std::size_t size = 0;
    for (const AddressRange& r : ranges) {
        // Both ends count, so a range with first equal to last adds 1 and a trimmed /24 adds 254.
        size += static_cast<std::size_t>(r.last - r.first) + 1;
    }
    return size;
}

void BoundSweep(SearchTargets* targets)
{
    std::size_t room = MaxSweepAddresses;
    std::vector<AddressRange> kept;
    for (const AddressRange& range : targets->ranges) {
        const std::size_t size = static_cast<std::size_t>(range.last - range.first) + 1;
        if (size <= room) {
            kept.push_back(range);
            room -= size;
            continue;
        }
        if (room > 0) {
            const auto cut = range.first + static_cast<std::uint32_t>(room - 1);
            kept.push_back({range.first, cut});
            targets->leftOut.push_back({cut + 1, range.last});
            room = 0;
        } else {
            targets->leftOut.push_back(range);
        }
    }
    targets->ranges = std::move(kept);
}

std::string RangeText(const AddressRange& range)
{
    const std::string first = netaddr::FormatIpv4(range.first);
    return range.first == range.last ? first : first + "-" + netaddr::FormatIpv4(range.last);
}

void ParseTargets(std::string_view list, SearchTargets* targets, std::vector<TargetError>* errors)
{
    constexpr std::string_view Separators = ", \t\r\n";
    while (!list.empty()) {
        // "#" opens a comment only where an entry could start; inside an entry it is part of the
        // text. The line end stays in the list and is then skipped as a separator.
        if (list.front() == '#') {
            const auto lineEnd = list.find('\n');
            list = lineEnd == std::string_view::npos ? std::string_view() : list.substr(lineEnd);
            continue;
        }
        const auto end = list.find_first_of(Separators);
        const std::string_view entry = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        // Adjacent separators, as in ", ", yield empty entries, which are not errors.
        if (!entry.empty()) {
            AddEntry(entry, targets, errors);
        }
    }
}

std::string SearchFilePath()
{
    if (const char* file = std::getenv("PELRIN_SEARCH_FILE")) {
        return file;
    }
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/') {
        return std::string(config) + "/pelrin/search";
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "") + "/.config/pelrin/search";
}

SearchTargets DiscoveryTargets(std::vector<TargetError>* errors)
{
    SearchTargets targets;
    const char* list = std::getenv("PELRIN_DISCOVERY_ADDRS");
    if (list && *list) {
        ParseTargets(list, &targets, errors);
    } else {
        targets.addresses = DefaultAddresses();
    }
    const std::string path = SearchFilePath();
    if (path.empty()) {
        return targets;
    }
    std::string text;
    std::string error;
    switch (ReadRegularFile(path, SearchFileMaxBytes, text, &error)) {
    case FileRead::Read:
        ParseTargets(text, &targets, errors);
        break;
    case FileRead::Missing:
        break;
    default:
        Refuse(errors, path, error);
        break;
    }
    BoundSweep(&targets);
    return targets;
}

} // namespace setting
