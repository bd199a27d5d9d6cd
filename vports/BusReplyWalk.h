#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Reading the driver's QueryBus reply: a chain of entries (nextOffset, nameOffset; two
// little-endian 32-bit words) with NUL-terminated UTF-16LE names. The reply comes from
// outside the program, so every offset is checked against the buffer before use.

// Longest name read from a reply, in UTF-16 code units (the request's name field).
inline constexpr std::size_t MaxBusNameUnits = 128;

// Walks the chain from the first byte of buffer. An entry with nextOffset 0 ends it
// and is not read; every other entry passes its name, if it has one, to onName, which
// returns false to stop early. Returns false when the chain is damaged: an entry or a
// name that does not lie wholly inside the buffer, or a name without its NUL within
// MaxBusNameUnits. Names passed on before that stay passed on.
[[nodiscard]] bool WalkBusReply(const unsigned char* buffer, std::size_t size,
                                const std::function<bool(std::u16string_view)>& onName);
