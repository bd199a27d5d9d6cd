// Encode and Decode copy plain runs in bulk. What they write, where they stop when the ring
// is full and what they return must be what one byte per call gives, however the input is
// split (an IAC IAC or a command across calls), wherever the ring's free space wraps and
// however little of it there is (filling exactly at an IAC pair, or one byte short of it).
#include "core/ByteRing.h"
#include "protocols/telnet/TelnetCodec.h"
#include "tests/support/RingBytes.h"
#include "tests/support/TelnetBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace {

constexpr std::size_t Capacity = 16;

// count plain bytes, none of them 0xFF, among them the neighbours of 0xFF in value.
Bytes Plain(std::size_t count)
{
    static constexpr std::uint8_t Values[] = {0xFE, 0x00, 0x80, 0x7F, 0x01, 0xFE, 0x81, 'a'};
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = Values[i % std::size(Values)];
    }
    return bytes;
}

constexpr std::uint8_t Filler = 0x33;

// Empties ring and leaves filler bytes in it from offset start on, so that its free space
// (Capacity - filler bytes) begins right after them and wraps past the end.
void Shape(ByteRing& ring, std::size_t start, std::size_t filler)
{
    ring.Clear();
    const Bytes bytes(filler, Filler);
    (void)ring.Append(bytes.data(), 1);
    for (std::size_t i = 0; i < start; ++i) {
        (void)ring.Append(bytes.data(), 1);
        ring.Consume(1); // one byte stays: an empty ring would start again at offset 0
    }
    (void)ring.Append(bytes.data(), filler - 1);
}

struct Round
{
    std::size_t taken = 0;
    Bytes out;
    Bytes replies;

    bool operator==(const Round&) const = default;
};

void PrintTo(const Round& round, std::ostream* os)
{
    *os << "took " << round.taken << ", out " << testing::PrintToString(round.out) << ", replies "
        << testing::PrintToString(round.replies);
}

using Step = std::function<std::size_t(std::span<const std::uint8_t>, ByteRing&, ByteRing&)>;

// Feeds in to step piece bytes per call until a call takes less than it was given (the
// ring is full) or in is done; that is one round. Then the ring is emptied and shaped again
// for the next round.
std::vector<Round> Rounds(const Bytes& in, std::size_t piece, std::size_t start, std::size_t filler,
                          const Step& step)
{
    ByteRing ring(Capacity);
    ByteRing replies(1 << 10);
    std::vector<Round> rounds;
    std::size_t pos = 0;
    // More rounds than bytes: one took nothing, and it would never end.
    while (pos < in.size() && rounds.size() <= in.size()) {
        Shape(ring, start, filler);
        Round round;
        std::size_t took = 0;
        std::size_t offered = 0;
        do {
            offered = std::min(piece, in.size() - pos);
            took = step({in.data() + pos, offered}, ring, replies);
            pos += took;
            round.taken += took;
        } while (took == offered && pos < in.size());
        const Bytes all = Take(ring);
        const auto written = all.begin() + static_cast<std::ptrdiff_t>(filler);
        // Nothing was written outside the free space.
        EXPECT_EQ(Bytes(all.begin(), written), Bytes(filler, Filler));
        round.out.assign(written, all.end());
        round.replies = Take(replies);
        rounds.push_back(std::move(round));
    }
    return rounds;
}

Round Joined(const std::vector<Round>& rounds)
{
    Round all;
    for (const Round& round : rounds) {
        all.taken += round.taken;
        all.out.insert(all.out.end(), round.out.begin(), round.out.end());
        all.replies.insert(all.replies.end(), round.replies.begin(), round.replies.end());
    }
    return all;
}

struct PiecesCase
{
    const char* name;
    Bytes in;
    Bytes out;
    Bytes replies;
};

// For every shape of the ring: one byte per call gives the expected bytes, and other
// splits give the very same rounds. minRoom is the least room that lets a call go on.
void ExpectSameRounds(const PiecesCase& c, std::size_t minRoom, const std::function<Step()>& codec)
{
    for (std::size_t start = 0; start < Capacity; ++start) {
        for (std::size_t filler = 1; filler <= Capacity - minRoom; ++filler) {
            SCOPED_TRACE(testing::Message() << "start " << start << ", room " << Capacity - filler);
            const std::vector<Round> byByte = Rounds(c.in, 1, start, filler, codec());
            const Round all = Joined(byByte);
            EXPECT_EQ(all.taken, c.in.size());
            EXPECT_EQ(all.out, c.out);
            EXPECT_EQ(all.replies, c.replies);
            for (std::size_t piece : {std::size_t{2}, std::size_t{3}, c.in.size()}) {
                EXPECT_EQ(Rounds(c.in, piece, start, filler, codec()), byByte) << "piece " << piece;
            }
        }
    }
}

class EncodeInPieces : public testing::TestWithParam<PiecesCase>
{
};

TEST_P(EncodeInPieces, SameAsOneByteAtATime)
{
    // Two bytes of room let any byte through, a doubled 0xFF included.
    ExpectSameRounds(GetParam(), 2, [] {
        return [](std::span<const std::uint8_t> in, ByteRing& ring, ByteRing&) {
            return TelnetCodec().Encode(in, ring);
        };
    });
}

INSTANTIATE_TEST_SUITE_P(
    Streams, EncodeInPieces,
    testing::Values(
        PiecesCase{"no_iac", Plain(37), Plain(37), {}},
        PiecesCase{"iac_first", Join({{IAC}, Plain(3)}), Join({{IAC, IAC}, Plain(3)}), {}},
        PiecesCase{"iac_last", Join({Plain(3), {IAC}}), Join({Plain(3), {IAC, IAC}}), {}},
        PiecesCase{"iac_at_both_ends",
                   Join({{IAC}, Plain(9), {IAC}}),
                   Join({{IAC, IAC}, Plain(9), {IAC, IAC}}),
                   {}},
        PiecesCase{"only_iacs", Bytes(11, IAC), Bytes(22, IAC), {}},
        PiecesCase{"iac_between_long_runs",
                   Join({Plain(13), {IAC}, Plain(13)}),
                   Join({Plain(13), {IAC, IAC}, Plain(13)}),
                   {}},
        PiecesCase{"iac_at_each_place_of_a_word",
                   Join({{IAC}, Plain(8), {IAC}, Plain(6), {IAC}, Plain(1), {IAC, IAC}}),
                   Join({{IAC, IAC},
                         Plain(8),
                         {IAC, IAC},
                         Plain(6),
                         {IAC, IAC},
                         Plain(1),
                         {IAC, IAC, IAC, IAC}}),
                   {}}),
    [](const testing::TestParamInfo<PiecesCase>& info) { return info.param.name; });

class DecodeInPieces : public testing::TestWithParam<PiecesCase>
{
};

TEST_P(DecodeInPieces, SameAsOneByteAtATime)
{
    // One codec for all the rounds of a feed: its state carries across calls.
    ExpectSameRounds(GetParam(), 1, [] {
        return [codec = std::make_shared<TelnetCodec>()](std::span<const std::uint8_t> in,
                                                         ByteRing& ring, ByteRing& replies) {
            return codec->Decode(in, ring, &replies);
        };
    });
}

INSTANTIATE_TEST_SUITE_P(
    Streams, DecodeInPieces,
    testing::Values(
        PiecesCase{"no_iac", Plain(37), Plain(37), {}},
        PiecesCase{"doubled_iac_first", Join({{IAC, IAC}, Plain(3)}), Join({{IAC}, Plain(3)}), {}},
        PiecesCase{"doubled_iac_last", Join({Plain(3), {IAC, IAC}}), Join({Plain(3), {IAC}}), {}},
        PiecesCase{"doubled_iac_at_both_ends",
                   Join({{IAC, IAC}, Plain(9), {IAC, IAC}}),
                   Join({{IAC}, Plain(9), {IAC}}),
                   {}},
        PiecesCase{"only_doubled_iacs", Bytes(22, IAC), Bytes(11, IAC), {}},
        PiecesCase{"doubled_iac_between_long_runs",
                   Join({Plain(13), {IAC, IAC}, Plain(13)}),
                   Join({Plain(13), {IAC}, Plain(13)}),
                   {}},
        PiecesCase{"request_between_runs",
                   Join({Plain(9), {IAC, DO, BINARY}, Plain(9)}),
                   Join({Plain(9), Plain(9)}),
                   {IAC, WILL, BINARY}},
        PiecesCase{"commands_among_doubled_iacs",
                   {IAC, IAC, IAC, NOP, IAC, IAC, IAC, NOP, 'a'},
                   {IAC, IAC, 'a'},
                   {}},
        PiecesCase{"subnegotiation_between_runs",
                   Join({Plain(9), {IAC, SB, TTYPE, 1, IAC, IAC, 2, IAC, SE}, Plain(9)}),
                   Join({Plain(9), Plain(9)}),
                   {}},
        PiecesCase{"word_of_doubled_iacs_then_a_command",
                   Join({Bytes(8, IAC), {IAC, NOP}, Plain(8)}),
                   Join({Bytes(4, IAC), Plain(8)}),
                   {}}),
    [](const testing::TestParamInfo<PiecesCase>& info) { return info.param.name; });

} // namespace
