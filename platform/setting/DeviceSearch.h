#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct DeviceEntry;

namespace setting {

class DatagramPort;
struct SearchTargets;

// One search: broadcasts the discovery request and reports each device that answers,
// one per MAC text, until the timeout or until the report ends it.
class DeviceSearch
{
public:
    // Takes each new device's entry as it arrives, and nullptr at least every TickMs in
    // between, with the search for its figures; false ends the search at once.
    using Report = std::function<bool(const DeviceEntry* entry, const DeviceSearch& search)>;
    static constexpr int TickMs = 50;

    DeviceSearch(Report report, std::uint32_t transactionId, std::uint16_t port);

    // A report that fills entries[0 .. capacity-1] and ends the search when they are full.
    [[nodiscard]] static Report IntoTable(DeviceEntry* entries, int capacity);

    // Sends to the target addresses now and seven more times, every tenth of the
    // timeout (a lost request or reply gets another chance), sweeps the ranges (again with
    // the later rounds while a whole pass still ends by the last one), everything at the
    // pacer's pace, later passes leaving out the addresses that answered; collects until
    // the search time (SearchTimeMs), whatever arrives meanwhile. The first form opens its
    // own broadcast socket.
    [[nodiscard]] bool Run(const SearchTargets& targets, int timeoutMs, std::string* error);
    [[nodiscard]] bool Run(DatagramPort& socket, const SearchTargets& targets, int timeoutMs,
                           std::string* error);

    // The timeout, or, when the first pass over the addresses and ranges does not fit in
    // it, the pass's duration plus half the timeout for the last addresses to answer.
    [[nodiscard]] static std::int64_t SearchTimeMs(const SearchTargets& targets, int timeoutMs);

    // Takes one datagram. True when it is a valid reply to this search from a device not
    // seen yet: it is then reported. Anything else is dropped.
    bool Accept(std::string_view datagram, std::uint32_t fromAddress, std::uint16_t fromPort);

    [[nodiscard]] int Found() const { return m_found; }
    // The report ended the search.
    [[nodiscard]] bool Ended() const { return m_ended; }
    // The milliseconds the search listens in all, as planned when it last looked.
    [[nodiscard]] std::int64_t PlannedMs() const { return m_plannedMs; }
    [[nodiscard]] std::int64_t ElapsedMs() const;
    [[nodiscard]] int Dropped() const { return m_dropped; }
    [[nodiscard]] int Duplicates() const { return m_duplicates; }
    [[nodiscard]] int ReceiveBufferBytes() const { return m_receiveBuffer; }

    // The buffer asked for: 1000 replies arriving at once need about 1 MB of kernel
    // accounting on loopback (a small datagram costs about 1 KB there); twice that
    // leaves room for a second round arriving before the first is read.
    static constexpr int WantedReceiveBuffer = 4 << 20;

private:
    Report m_report;
    std::uint32_t m_transactionId;
    std::uint16_t m_port;
    std::int64_t m_startMs = 0;
    std::int64_t m_plannedMs = 0;
    int m_found = 0;
    bool m_ended = false;
    int m_dropped = 0;
    int m_duplicates = 0;
    int m_receiveBuffer = 0;
    std::unordered_set<std::string> m_seen;
    std::unordered_set<std::uint32_t> m_answered;
};

} // namespace setting
