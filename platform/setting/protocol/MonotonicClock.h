#pragma once

#include <cstdint>

namespace devproto {

// Milliseconds on CLOCK_MONOTONIC, so a changed wall clock never stretches a wait.
[[nodiscard]] std::int64_t MonotonicMs();

// Milliseconds from now until deadlineMs, clamped to 0: ready to hand to poll().
[[nodiscard]] int MsUntil(std::int64_t deadlineMs);

} // namespace devproto
