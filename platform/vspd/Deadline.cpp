/*
 * Turns a timeout into a fixed end on CLOCK_MONOTONIC and counts down to it.
 */
#include "platform/vspd/Deadline.h"

#include <ctime>

namespace vspd {

long long Deadline::NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A negative timeout counts as 0: already passed.
Deadline::Deadline(int timeoutMs) : m_endMs(NowMs() + (timeoutMs > 0 ? timeoutMs : 0)) {}

int Deadline::RemainingMs() const
{
    const long long left = m_endMs - NowMs();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace vspd
