#pragma once

#include <cstdint>

namespace devproto {

// A fresh random transaction id from the kernel's generator, never 0, so a reply to
// someone else's request (or a stale one) cannot be mistaken for ours.
[[nodiscard]] std::uint32_t NewTransactionId();

} // namespace devproto
