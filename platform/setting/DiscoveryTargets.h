#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace setting {

// Host addresses first to last, both included.
struct AddressRange
{
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

// Where a search sends: addresses (unicast or directed broadcast) get every round of
// the request; the addresses of ranges get it one by one in a paced sweep, repeated with
// the rounds while a sweep still fits in the search (DeviceSearch). leftOut holds what
// the ranges cover beyond MaxSweepAddresses: no search sends there.
struct SearchTargets
{
    std::vector<std::uint32_t> addresses;
    std::vector<AddressRange> ranges;
    std::vector<AddressRange> leftOut;

    [[nodiscard]] std::size_t SweepSize() const;
    [[nodiscard]] bool Empty() const { return addresses.empty() && ranges.empty(); }
};

// An entry that was left out, and why.
struct TargetError
{
    std::string entry;
    std::string reason;
};

// The largest range: a /16.
constexpr std::size_t MaxRangeAddresses = 65536;

// The most addresses the ranges of one search cover together: a whole sweep takes at
// most about 16.4 s at the sweep's pace, however many ranges a search file holds.
constexpr std::size_t MaxSweepAddresses = 65536;

// Cuts targets->ranges, in their order, after MaxSweepAddresses addresses; the rest goes
// to targets->leftOut.
void BoundSweep(SearchTargets* targets);

// "a.b.c.d-e.f.g.h", or the one address of a range that holds one.
[[nodiscard]] std::string RangeText(const AddressRange& range);

// The targets of a search: those of PELRIN_DISCOVERY_ADDRS when it is set, else
// 255.255.255.255 and the broadcast address of every IPv4 interface; then those of the
// search file; the sweep bounded (BoundSweep). Duplicate addresses are sent to once.
// Every entry that is refused is reported in *errors; nothing else of the configuration
// is lost.
[[nodiscard]] SearchTargets DiscoveryTargets(std::vector<TargetError>* errors);

// Adds the entries of a list separated by commas, white space or line ends; "#" starts
// a comment to the end of its line. An entry is a strict IPv4 address ("10.1.2.255"),
// a prefix ("10.1.2.0/24": its host addresses, without the network and broadcast
// addresses below /31) or a span ("10.1.2.10-10.1.2.40"). A range may cover at most a
// /16 and no multicast (224.0.0.0/4) or limited broadcast address.
void ParseTargets(std::string_view list, SearchTargets* targets, std::vector<TargetError>* errors);

// PELRIN_SEARCH_FILE when it is set (empty: no search file), else
// $XDG_CONFIG_HOME/pelrin/search, else ~/.config/pelrin/search.
[[nodiscard]] std::string SearchFilePath();

// The search file's size bound.
constexpr std::size_t SearchFileMaxBytes = 64 * 1024;

} // namespace setting
