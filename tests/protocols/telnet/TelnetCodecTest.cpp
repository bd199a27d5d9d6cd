#include "protocols/telnet/TelnetCodec.h"
#include "core/ByteRing.h"
#include "tests/support/RingBytes.h"
#include "tests/support/TelnetBytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint8_t ECHO = 1;

struct Decoded
{
    Bytes data;
    Bytes replies;
};

// Feeds the input in pieces of the given size, so every split point is exercised.
Decoded DecodeInPieces(TelnetCodec& codec, const Bytes& in, std::size_t piece)
{
    ByteRing data(1 << 16);
    ByteRing replies(1 << 16);
    Decoded out;
    for (std::size_t pos = 0; pos < in.size(); pos += piece) {
        const std::size_t n = std::min(piece, in.size() - pos);
        EXPECT_EQ(codec.Decode({in.data() + pos, n}, data, &replies), n);
        const Bytes d = Take(data);
        const Bytes r = Take(replies);
        out.data.insert(out.data.end(), d.begin(), d.end());
        out.replies.insert(out.replies.end(), r.begin(), r.end());
    }
    return out;
}

struct FramingCase
{
    const char* name;
    Bytes in;
    Bytes data;
    Bytes replies;
};

class TelnetFraming : public testing::TestWithParam<FramingCase>
{
};

TEST_P(TelnetFraming, SameResultWhateverTheSplit)
{
    const FramingCase& c = GetParam();
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, c.in.size()}) {
        TelnetCodec codec;
        const Decoded out = DecodeInPieces(codec, c.in, std::max<std::size_t>(piece, 1));
        EXPECT_EQ(out.data, c.data) << "piece " << piece;
        EXPECT_EQ(out.replies, c.replies) << "piece " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, TelnetFraming,
    testing::Values(
        FramingCase{"plain", {'a', 0, '\r', 0, '\n'}, {'a', 0, '\r', 0, '\n'}, {}},
        FramingCase{"doubled_iac", {1, IAC, IAC, 2, IAC, IAC, IAC, IAC}, {1, IAC, 2, IAC, IAC}, {}},
        FramingCase{
            "commands_dropped", {'x', IAC, 241, IAC, 249, IAC, 246, IAC, SE, 'y'}, {'x', 'y'}, {}},
        FramingCase{"subnegotiation_skipped",
                    {'a', IAC, SB, TTYPE, 1, IAC, IAC, 'v', 't', IAC, SE, 'b'},
                    {'a', 'b'},
                    {}},
        FramingCase{"unterminated_subnegotiation_ends_at_next_command",
                    {IAC, SB, COM_PORT, 5, IAC, WILL, SGA, 'z'},
                    {'z'},
                    {IAC, DO, SGA}},
        FramingCase{"accepted_options",
                    {IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, SGA, IAC, DO, SGA},
                    {},
                    {IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DO, SGA, IAC, WILL, SGA}},
        FramingCase{"refused_options",
                    {IAC, WILL, ECHO, IAC, DO, ECHO, IAC, DO, TTYPE, IAC, WILL, COM_PORT},
                    {},
                    {IAC, DONT, ECHO, IAC, WONT, ECHO, IAC, WONT, TTYPE, IAC, DONT, COM_PORT}},
        // RFC 1143: an acknowledgment is never acknowledged again, so no loop.
        FramingCase{"no_answer_without_a_change",
                    {IAC, WILL, BINARY, IAC, WILL, BINARY, IAC, WONT, ECHO, IAC, DONT, SGA},
                    {},
                    {IAC, DO, BINARY}},
        FramingCase{
            "disable_after_enable",
            {IAC, DO, BINARY, IAC, DONT, BINARY, IAC, DONT, BINARY, IAC, WILL, SGA, IAC, WONT, SGA},
            {},
            {IAC, WILL, BINARY, IAC, WONT, BINARY, IAC, DO, SGA, IAC, DONT, SGA}}),
    [](const testing::TestParamInfo<FramingCase>& info) { return info.param.name; });

TEST(TelnetCodec, EncodeDoublesIacAndNeverSplitsAPair)
{
    TelnetCodec codec;
    ByteRing out(8);
    const Bytes in{1, IAC, 2, 3, IAC, IAC, 4};
    // 1, IAC IAC, 2, 3, IAC IAC = 7 bytes; the next IAC IAC would pass the 8.
    EXPECT_EQ(codec.Encode(in, out), 5u);
    EXPECT_EQ(Take(out), (Bytes{1, IAC, IAC, 2, 3, IAC, IAC}));
    EXPECT_EQ(codec.Encode({in.data() + 5, 2}, out), 2u);
    EXPECT_EQ(Take(out), (Bytes{IAC, IAC, 4}));
}

TEST(TelnetCodec, EncodeThenDecodeGivesTheBytesBack)
{
    Bytes in(4096);
    for (std::size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<std::uint8_t>(i % 7 == 0 ? IAC : i * 31);
    }
    TelnetCodec codec;
    ByteRing wire(1 << 14);
    ASSERT_EQ(codec.Encode(in, wire), in.size());
    const Bytes encoded = Take(wire);
    const Decoded out = DecodeInPieces(codec, encoded, 5);
    EXPECT_EQ(out.data, in);
    EXPECT_TRUE(out.replies.empty());
}

TEST(TelnetCodec, DecodeStopsWhenDataIsFull)
{
    TelnetCodec codec;
    ByteRing data(4);
    ByteRing replies(64);
    data.Commit(1); // three bytes of room
    const Bytes in{1, 2, 3, IAC, IAC, 5, 6};
    // 1, 2, 3 fit; the first IAC only starts a command; the doubled 0xFF waits for room.
    EXPECT_EQ(codec.Decode(in, data, &replies), 4u);
    EXPECT_EQ(codec.Decode({in.data() + 4, 3}, data, &replies), 0u);
    data.Consume(1);
    EXPECT_EQ(Take(data), (Bytes{1, 2, 3}));
    EXPECT_EQ(codec.Decode({in.data() + 4, 3}, data, &replies), 3u);
    EXPECT_EQ(Take(data), (Bytes{IAC, 5, 6}));
}

TEST(TelnetCodec, RequestWaitsForRoomForItsAnswer)
{
    TelnetCodec codec;
    ByteRing data(64);
    ByteRing replies(4);
    replies.Commit(2); // two bytes left: an answer does not fit
    const Bytes in{'a', IAC, DO, BINARY, 'b'};
    EXPECT_EQ(codec.Decode(in, data, &replies), 3u);
    EXPECT_EQ(Take(data), (Bytes{'a'}));
    (void)Take(replies);
    EXPECT_EQ(codec.Decode({in.data() + 3, 2}, data, &replies), 2u);
    EXPECT_EQ(Take(replies), (Bytes{IAC, WILL, BINARY}));
    EXPECT_EQ(Take(data), (Bytes{'b'}));
    EXPECT_TRUE(codec.LocalEnabled(BINARY));
}

TEST(TelnetCodec, WithoutARepliesRingRequestsAreStillApplied)
{
    TelnetCodec codec;
    ByteRing data(64);
    const Bytes in{IAC, WILL, BINARY, 'k'};
    EXPECT_EQ(codec.Decode(in, data, nullptr), in.size());
    EXPECT_EQ(Take(data), (Bytes{'k'}));
    EXPECT_TRUE(codec.RemoteEnabled(BINARY));
}

TEST(TelnetCodec, ResetForgetsOptionsAndHalfReadCommands)
{
    TelnetCodec codec;
    ByteRing data(64);
    ByteRing replies(64);
    const Bytes first{IAC, DO, BINARY, IAC, SB, 1};
    ASSERT_EQ(codec.Decode(first, data, &replies), first.size());
    codec.Reset();
    EXPECT_FALSE(codec.LocalEnabled(BINARY));
    (void)Take(replies);
    const Bytes second{'q', IAC, DO, BINARY};
    ASSERT_EQ(codec.Decode(second, data, &replies), second.size());
    EXPECT_EQ(Take(data), (Bytes{'q'}));
    EXPECT_EQ(Take(replies), (Bytes{IAC, WILL, BINARY}));
}

} // namespace
