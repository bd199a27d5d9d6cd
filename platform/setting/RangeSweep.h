#pragma once

#include "platform/setting/DiscoveryTargets.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace setting {

// The unicast sweep over a search's ranges, paced so that even a /16 never floods the
// network: one address every 1000 / RatePerSecond ms, at most Burst at once. A sweep
// that fell behind (a busy machine) does not catch up in a burst: it goes on at its
// pace from where it is, so no second ever carries more than RatePerSecond + Burst.
class RangeSweep
{
public:
    static constexpr int RatePerSecond = 4000;
    static constexpr int Burst = 4;

    RangeSweep(const std::vector<AddressRange>& ranges, std::int64_t startMs);

    // How long a sweep of that many addresses takes at least.
    [[nodiscard]] static std::int64_t DurationMs(std::size_t addresses);

    [[nodiscard]] bool Done() const { return m_range == m_ranges.size(); }
    // Starts again from the first address, at the same pace.
    void Restart()
    {
        m_range = 0;
        m_offset = 0;
    }
    // When the next address has its turn (only while not Done).
    [[nodiscard]] std::int64_t NextDueMs() const;

    // Hands every address whose turn has come by nowMs to send; false as soon as send
    // fails.
    template <typename Send> bool SendDue(std::int64_t nowMs, Send send)
    {
        Refill(nowMs);
        while (!Done() && m_tokensMilli >= 1000) {
            if (!send(m_ranges[m_range].first + m_offset)) {
                return false;
            }
            m_tokensMilli -= 1000;
            Advance();
        }
        return true;
    }

private:
    void Refill(std::int64_t nowMs);
    void Advance();

    const std::vector<AddressRange>& m_ranges;
    std::int64_t m_lastMs;
    // Datagrams that may go now, in thousandths: RatePerSecond arrive per 1000 ms.
    std::int64_t m_tokensMilli = 1000;
    std::size_t m_range = 0;
    std::uint32_t m_offset = 0;
};

} // namespace setting
