#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace setting {

// The addresses a search sends to: those of PELRIN_DISCOVERY_ADDRS when it is set,
// else 255.255.255.255 and the broadcast address of every IPv4 interface. Duplicates
// are dropped; an entry that is not a strict IPv4 address is skipped and reported in
// *skipped.
[[nodiscard]] std::vector<std::uint32_t> DiscoveryTargets(std::vector<std::string>* skipped);

// The comma-separated list form of PELRIN_DISCOVERY_ADDRS; white space around an entry
// is ignored, empty entries are skipped.
[[nodiscard]] std::vector<std::uint32_t> ParseDiscoveryList(std::string_view list,
                                                            std::vector<std::string>* skipped);

} // namespace setting
