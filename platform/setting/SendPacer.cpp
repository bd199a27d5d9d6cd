#include "platform/setting/SendPacer.h"

#include <algorithm>

namespace setting {

std::int64_t SendPacer::DurationMs(std::size_t datagrams)
{
    return static_cast<std::int64_t>(datagrams) * 1000 / RatePerSecond;
}

void SendPacer::Refill(std::int64_t nowMs)
{
    if (nowMs > m_lastMs) {
        m_tokensMilli = std::min<std::int64_t>(m_tokensMilli + (nowMs - m_lastMs) * RatePerSecond,
                                               std::int64_t{Burst} * 1000);
        m_lastMs = nowMs;
    }
}

bool SendPacer::Take()
{
    if (m_tokensMilli < 1000) {
        return false;
    }
    m_tokensMilli -= 1000;
    return true;
}

std::int64_t SendPacer::NextDueMs() const
{
    // The whole milliseconds until one more datagram may go.
    const std::int64_t missing = std::max<std::int64_t>(0, 1000 - m_tokensMilli);
    return m_lastMs + (missing + RatePerSecond - 1) / RatePerSecond;
}

} // namespace setting
