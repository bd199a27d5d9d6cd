#pragma once

#include "platform/setting/DiscoveryTargets.h"
#include "platform/setting/SendPacer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace setting {

// One pass over a list of address ranges, one address after the other at the pacer's
// pace; a later pass (Restart) leaves out the addresses that have answered.
class RangeSweep
{
public:
    explicit RangeSweep(const std::vector<AddressRange>& ranges) : m_ranges(ranges) {}

    [[nodiscard]] bool Done() const { return m_range == m_ranges.size(); }
    // Starts a new pass from the first address.
    void Restart()
    {
        m_range = 0;
        m_offset = 0;
        m_sentThisPass = 0;
    }
    // Addresses sent to in this pass so far: at most what a later pass sends.
    [[nodiscard]] std::size_t SentThisPass() const { return m_sentThisPass; }

    // Hands the addresses to send, one per turn of the pacer, skipping those for which
    // answered(address) holds (they take no turn); false as soon as send fails.
    template <typename Answered, typename Send>
    bool SendDue(SendPacer& pacer, Answered answered, Send send)
    {
        while (!Done()) {
            const std::uint32_t address = m_ranges[m_range].first + m_offset;
            if (!answered(address)) {
                if (!pacer.Take()) {
                    return true;
                }
                if (!send(address)) {
                    return false;
                }
                ++m_sentThisPass;
            }
            Advance();
        }
        return true;
    }

private:
    void Advance();

    const std::vector<AddressRange>& m_ranges;
    std::size_t m_range = 0;
    std::uint32_t m_offset = 0;
    std::size_t m_sentThisPass = 0;
};

} // namespace setting
