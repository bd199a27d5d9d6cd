/*
 * Copies a ring's readable bytes, which may lie in two pieces, into one vector and then consumes
 * exactly as many as it copied.
 */
#pragma once

#include "core/ByteRing.h"

#include <cstdint>
#include <vector>

// Everything a ring holds, taken out of it.
inline std::vector<std::uint8_t> Take(ByteRing& ring)
{
    iovec parts[2];
    const int n = ring.Readable(parts);
    std::vector<std::uint8_t> out;
    for (int i = 0; i < n; ++i) {
        const auto* base = static_cast<const std::uint8_t*>(parts[i].iov_base);
        out.insert(out.end(), base, base + parts[i].iov_len);
    }
    ring.Consume(out.size());
    return out;
}
