#pragma once

namespace vspd {

// A point on the monotonic clock, so a changed wall clock never stretches a wait.
class Deadline
{
public:
    explicit Deadline(int timeoutMs);

    // Milliseconds left, 0 once passed: ready to hand to poll().
    [[nodiscard]] int RemainingMs() const;
    [[nodiscard]] bool Passed() const { return RemainingMs() == 0; }

    // Milliseconds on the monotonic clock.
    [[nodiscard]] static long long NowMs();

private:
    long long m_endMs;
};

} // namespace vspd
