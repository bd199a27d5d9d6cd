#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct DeviceEntry;

namespace setting {

class DatagramPort;
struct SearchTargets;

// One search: broadcasts the discovery request and turns the replies into entries of
// the caller's table, one per MAC text, until the timeout or the capacity is reached.
class DeviceSearch
{
public:
    DeviceSearch(DeviceEntry* entries, int capacity, std::uint32_t transactionId,
                 std::uint16_t port);

    // Sends to the target addresses now and twice more in the first half of the timeout
    // (a lost request or reply gets another chance), sweeps the ranges at the sweep's
    // pace (again with the later rounds where a whole sweep still fits), and collects until the
    // search time (SearchTimeMs), whatever arrives meanwhile. The first form opens its own
    // broadcast socket.
    [[nodiscard]] bool Run(const SearchTargets& targets, int timeoutMs, std::string* error);
    [[nodiscard]] bool Run(DatagramPort& socket, const SearchTargets& targets, int timeoutMs,
                           std::string* error);

    // The timeout, or, when the sweep does not fit in it, the sweep's duration plus half
    // the timeout for the last addresses to answer.
    [[nodiscard]] static std::int64_t SearchTimeMs(const SearchTargets& targets, int timeoutMs);

    // Takes one datagram. True when it is a valid reply to this search from a device not
    // seen yet: it then fills the next entry. Anything else is dropped.
    bool Accept(std::string_view datagram, std::uint32_t fromAddress, std::uint16_t fromPort);

    [[nodiscard]] int Found() const { return m_found; }
    [[nodiscard]] bool Full() const { return m_found >= m_capacity; }
    [[nodiscard]] int Dropped() const { return m_dropped; }
    [[nodiscard]] int Duplicates() const { return m_duplicates; }
    [[nodiscard]] int ReceiveBufferBytes() const { return m_receiveBuffer; }

    // The buffer asked for: 1000 replies arriving at once need about 1 MB of kernel
    // accounting on loopback (a small datagram costs about 1 KB there); twice that
    // leaves room for a second round arriving before the first is read.
    static constexpr int WantedReceiveBuffer = 4 << 20;

private:
    DeviceEntry* m_entries;
    int m_capacity;
    std::uint32_t m_transactionId;
    std::uint16_t m_port;
    int m_found = 0;
    int m_dropped = 0;
    int m_duplicates = 0;
    int m_receiveBuffer = 0;
    std::unordered_set<std::string> m_seen;
};

} // namespace setting
