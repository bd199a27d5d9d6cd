#include "platform/setting/DiscoveryTargets.h"

#include "platform/setting/protocol/Ipv4Text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace setting {

namespace {

void AddOnce(std::vector<std::uint32_t>* targets, std::uint32_t address)
{
    if (std::find(targets->begin(), targets->end(), address) == targets->end()) {
        targets->push_back(address);
    }
}

std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::vector<std::uint32_t> DefaultTargets()
{
    std::vector<std::uint32_t> targets{INADDR_BROADCAST};
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        return targets;
    }
    for (const ifaddrs* i = interfaces; i; i = i->ifa_next) {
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

std::vector<std::uint32_t> ParseDiscoveryList(std::string_view list,
                                              std::vector<std::string>* skipped)
{
    std::vector<std::uint32_t> targets;
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string_view entry = Trimmed(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (entry.empty()) {
            continue;
        }
        std::uint32_t address = 0;
        if (netaddr::ParseIpv4(entry, &address)) {
            AddOnce(&targets, address);
        } else if (skipped) {
            skipped->emplace_back(entry);
        }
    }
    return targets;
}

std::vector<std::uint32_t> DiscoveryTargets(std::vector<std::string>* skipped)
{
    const char* list = std::getenv("PELRIN_DISCOVERY_ADDRS");
    if (list && *list) {
        return ParseDiscoveryList(list, skipped);
    }
    return DefaultTargets();
}

} // namespace setting
