#include "core/ByteRing.h"
#include "tests/support/RingBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

TEST(ByteRing, KeepsOrderAcrossTheWrap)
{
    ByteRing ring(8);
    std::vector<std::uint8_t> bytes(20);
    std::iota(bytes.begin(), bytes.end(), 0);
    ASSERT_EQ(ring.Append(bytes.data(), 6), 6u);
    iovec parts[2];
    ASSERT_EQ(ring.Readable(parts), 1);
    ring.Consume(4); // head at 4, two bytes queued
    // Six more fill it: four at the end, two wrapped to the front.
    ASSERT_EQ(ring.Writable(parts), 2);
    EXPECT_EQ(parts[0].iov_len + parts[1].iov_len, 6u);
    EXPECT_EQ(ring.Append(bytes.data() + 6, 10), 6u); // only six fit
    EXPECT_EQ(ring.Free(), 0u);
    ASSERT_EQ(ring.Readable(parts), 2);
    const auto out = Take(ring);
    EXPECT_EQ(out, std::vector<std::uint8_t>(bytes.begin() + 4, bytes.begin() + 12));
    EXPECT_TRUE(ring.Empty());
}

TEST(ByteRing, CommitAndConsumeNeverPassTheEdges)
{
    ByteRing ring(5); // rounded up to 8
    EXPECT_EQ(ring.Capacity(), 8u);
    // Cut to the 8 free bytes; otherwise the size would exceed the capacity.
    ring.Commit(100);
    EXPECT_EQ(ring.Size(), 8u);
    ring.Consume(100);
    EXPECT_TRUE(ring.Empty());
    iovec parts[2];
    EXPECT_EQ(ring.Readable(parts), 0);
}

} // namespace
