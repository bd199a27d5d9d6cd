/*
 * Paces the sweep with a budget counted in thousandths of a datagram: SendDue refills it from the
 * time passed, spends 1000 per address and steps through the ranges.
 */
#include "platform/setting/RangeSweep.h"

#include <algorithm>

namespace setting {

// Keeps a reference to ranges, which must outlive the sweep and stay unchanged.
RangeSweep::RangeSweep(const std::vector<AddressRange>& ranges, std::int64_t startMs)
    : m_ranges(ranges), m_lastMs(startMs)
{}

std::int64_t RangeSweep::DurationMs(std::size_t addresses)
{
    return static_cast<std::int64_t>(addresses) * 1000 / RatePerSecond;
}

void RangeSweep::Refill(std::int64_t nowMs)
{
    if (nowMs > m_lastMs) {
        // One millisecond adds 4000 thousandths, four datagrams, which already fills the budget.
        m_tokensMilli = std::min<std::int64_t>(m_tokensMilli + (nowMs - m_lastMs) * RatePerSecond,
                                               std::int64_t{Burst} * 1000);
        m_lastMs = nowMs;
    }
}

std::int64_t RangeSweep::NextDueMs() const
{
    // The whole milliseconds until one more datagram may go.
    const std::int64_t missing = std::max<std::int64_t>(0, 1000 - m_tokensMilli);
    // Rounds up: 1000 missing gives (1000 + 3999) / 4000 = 1 ms.
    return m_lastMs + (missing + RatePerSecond - 1) / RatePerSecond;
}

void RangeSweep::Advance()
{
    // Comparing before the step keeps the address from running past last, or wrapping.
    if (m_ranges[m_range].first + m_offset == m_ranges[m_range].last) {
        ++m_range;
        m_offset = 0;
    } else {
        ++m_offset;
    }
}

} // namespace setting
