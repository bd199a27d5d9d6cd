#pragma once

#include <cstddef>
#include <cstdint>

namespace setting {

// The pace of everything one search sends, so that even a /16 never floods the network:
// one datagram every 1000 / RatePerSecond ms, at most Burst at once. A sender that fell
// behind (a busy machine) does not catch up in a burst: it goes on at its pace from
// where it is, so no second ever carries more than RatePerSecond + Burst.
class SendPacer
{
public:
    static constexpr int RatePerSecond = 4000;
    static constexpr int Burst = 4;

    explicit SendPacer(std::int64_t startMs) : m_lastMs(startMs) {}

    // How long sending that many datagrams takes at least.
    [[nodiscard]] static std::int64_t DurationMs(std::size_t datagrams);

    // Adds the turns that have come by nowMs.
    void Refill(std::int64_t nowMs);
    // Whether one datagram may go now; takes its turn when it may.
    [[nodiscard]] bool Take();
    // When the next datagram has its turn.
    [[nodiscard]] std::int64_t NextDueMs() const;

private:
    std::int64_t m_lastMs;
    // Datagrams that may go now, in thousandths: RatePerSecond arrive per 1000 ms.
    std::int64_t m_tokensMilli = 1000;
};

} // namespace setting
