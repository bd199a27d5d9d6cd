#pragma once

#include <cstdint>

// Time on CLOCK_MONOTONIC, so a changed wall clock never stretches or cuts a wait.

// Milliseconds since an arbitrary fixed point.
[[nodiscard]] std::int64_t MonotonicMs();

// Milliseconds from now until deadlineMs, clamped to 0: ready to hand to poll().
[[nodiscard]] int MsUntil(std::int64_t deadlineMs);

// A deadline a given number of milliseconds from its creation.
class Deadline
{
public:
    explicit Deadline(int timeoutMs);

    // Milliseconds left, 0 once passed.
    [[nodiscard]] int RemainingMs() const { return MsUntil(m_endMs); }
    [[nodiscard]] bool Passed() const { return RemainingMs() == 0; }

private:
    std::int64_t m_endMs;
};
