/*
 * Reads the monotonic clock in whole milliseconds and turns deadlines into waits from 0 to
 * INT_MAX.
 */
#include "core/MonotonicClock.h"

#include <algorithm>
#include <climits>
#include <ctime>

std::int64_t MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int MsUntil(std::int64_t deadlineMs)
{
    return static_cast<int>(std::clamp<std::int64_t>(deadlineMs - MonotonicMs(), 0, INT_MAX));
}

// A negative timeout counts as 0, so the deadline has passed at once.
Deadline::Deadline(int timeoutMs) : m_endMs(MonotonicMs() + std::max(timeoutMs, 0)) {}
