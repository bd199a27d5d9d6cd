// Every implementation of the codec's data loops (IacRuns.h) against a model that goes one
// byte at a time: the same bytes out, the same bytes consumed and the same state after. The
// loops alone on every density of 0xFF and on runs of 0xFF of every length across the
// blocks' edges; then through TelnetCodec, commands and sub-negotiations among the data,
// into a ring at every offset and with every free size.
#include "protocols/telnet/IacRuns.h"
#include "core/ByteRing.h"
#include "protocols/telnet/TelnetCodec.h"
#include "tests/support/RingBytes.h"
#include "tests/support/TelnetBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

// The model of Doubled().
Bytes ModelDoubled(std::span<const std::uint8_t> in)
{
    Bytes out;
    for (const std::uint8_t byte : in) {
        out.push_back(byte);
        if (byte == IAC) {
            out.push_back(byte);
        }
    }
    return out;
}

// The model of Undouble(): appends to out.
Undoubled ModelUndoubled(std::span<const std::uint8_t> in, Bytes& out)
{
    bool afterIac = false;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (afterIac && in[i] != IAC) {
            return {i, out.size(), true};
        }
        if (afterIac || in[i] != IAC) {
            out.push_back(in[i]);
        }
        afterIac = in[i] == IAC && !afterIac;
    }
    return {in.size(), out.size(), afterIac};
}

// The model of TelnetCodec::Decode() for the data it gives (not the answers): room is the
// free space of the data ring.
class ModelDecoder
{
public:
    std::size_t Decode(std::span<const std::uint8_t> in, std::size_t room, Bytes& out)
    {
        for (std::size_t i = 0; i < in.size(); ++i) {
            const std::uint8_t byte = in[i];
            switch (m_state) {
            case State::Data:
                if (byte == IAC) {
                    m_state = State::Command;
                } else if (room == 0) {
                    return i;
                } else {
                    out.push_back(byte);
                    --room;
                }
                break;
            case State::Command:
                if (byte == IAC) {
                    if (room == 0) {
                        return i;
                    }
                    out.push_back(byte);
                    --room;
                    m_state = State::Data;
                } else {
                    m_state = byte >= WILL ? State::Option : byte == SB ? State::Sub : State::Data;
                }
                break;
            case State::Option:
                m_state = State::Data;
                break;
            case State::Sub:
                m_state = byte == IAC ? State::SubCommand : State::Sub;
                break;
            case State::SubCommand:
                if (byte != SE && byte != IAC) {
                    m_state = State::Command; // this byte is the command
                    --i;
                } else {
                    m_state = byte == SE ? State::Data : State::Sub;
                }
                break;
            }
        }
        return in.size();
    }

private:
    enum class State
    {
        Data,
        Command,
        Option,
        Sub,
        SubCommand,
    };
    State m_state = State::Data;
};

Bytes Plain(std::size_t count, std::uint8_t seed = 0)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 37 + seed) % 255); // never 0xFF
    }
    return bytes;
}

// size random bytes of which perMille in a thousand are 0xFF.
Bytes Random(std::mt19937& random, std::size_t size, int perMille)
{
    std::uniform_int_distribution<int> chance(0, 999);
    std::uniform_int_distribution<int> other(0, 254);
    Bytes bytes(size);
    for (auto& byte : bytes) {
        byte = chance(random) < perMille ? IAC : static_cast<std::uint8_t>(other(random));
    }
    return bytes;
}

constexpr int Densities[] = {0, 1, 50, 250, 500, 750, 900, 990, 1000};

// Inputs for the loops alone: random bytes of every density and length up to three of
// Undouble's blocks, and a run of 0xFF of each length from each place, followed by a plain
// byte or by the end.
std::vector<Bytes> LoopInputs()
{
    std::mt19937 random(26);
    std::vector<Bytes> inputs;
    for (const int perMille : Densities) {
        for (std::size_t size = 0; size <= 200; ++size) {
            inputs.push_back(Random(random, size, perMille));
        }
    }
    for (std::size_t lead = 0; lead <= 70; ++lead) {
        for (std::size_t run = 1; run <= 140; ++run) {
            Bytes in = Join({Plain(lead), Bytes(run, IAC)});
            inputs.push_back(in);
            in.push_back('x');
            inputs.push_back(Join({in, Plain(run % 9)}));
        }
    }
    return inputs;
}

struct Implementation
{
    const char* name;
    const IacRuns* runs;
};

void PrintTo(const Implementation& implementation, std::ostream* os)
{
    *os << implementation.name;
}

class IacRunsLoops : public testing::TestWithParam<Implementation>
{
protected:
    void SetUp() override
    {
        if (GetParam().runs == nullptr) {
            GTEST_SKIP() << GetParam().name << " does not run on this CPU";
        }
    }
};

constexpr std::uint8_t Guard = 0xA5;
constexpr std::size_t GuardSize = 64;

// in copied to an offset that varies, so the loads fall on every alignment.
std::span<const std::uint8_t> Misaligned(const Bytes& in, std::size_t offset, Bytes& buffer)
{
    buffer.assign(offset + in.size(), 0);
    std::copy(in.begin(), in.end(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
    return {buffer.data() + offset, in.size()};
}

TEST_P(IacRunsLoops, DoubledAsTheModel)
{
    const std::vector<Bytes> inputs = LoopInputs();
    Bytes buffer;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::span<const std::uint8_t> in = Misaligned(inputs[i], i % 16, buffer);
        Bytes out(2 * in.size() + GuardSize, Guard);
        const std::size_t written = GetParam().runs->doubled(in, out.data());
        const Bytes expected = ModelDoubled(in);
        ASSERT_EQ(written, expected.size()) << testing::PrintToString(inputs[i]);
        ASSERT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)), expected)
            << testing::PrintToString(inputs[i]);
        // Nothing past the room it was given.
        ASSERT_EQ(Bytes(out.end() - GuardSize, out.end()), Bytes(GuardSize, Guard));
    }
}

TEST_P(IacRunsLoops, UndoubledAsTheModel)
{
    const std::vector<Bytes> inputs = LoopInputs();
    Bytes buffer;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::span<const std::uint8_t> in = Misaligned(inputs[i], i % 16, buffer);
        Bytes out(in.size() + GuardSize, Guard);
        const Undoubled got = GetParam().runs->undoubled(in, out.data());
        Bytes expected;
        const Undoubled model = ModelUndoubled(in, expected);
        ASSERT_EQ(got.read, model.read) << testing::PrintToString(inputs[i]);
        ASSERT_EQ(got.written, model.written) << testing::PrintToString(inputs[i]);
        ASSERT_EQ(got.afterIac, model.afterIac) << testing::PrintToString(inputs[i]);
        ASSERT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got.written)),
                  expected)
            << testing::PrintToString(inputs[i]);
        ASSERT_EQ(Bytes(out.end() - GuardSize, out.end()), Bytes(GuardSize, Guard));
    }
}

const Implementation Implementations[] = {{"portable", &PortableIacRuns()},
                                          {"ssse3", Ssse3IacRuns()}};

std::string ImplementationName(const testing::TestParamInfo<Implementation>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Implementations, IacRunsLoops, testing::ValuesIn(Implementations),
                         ImplementationName);

// Through the codec. A ring of 128 bytes: its pieces hold whole blocks of either loop.
constexpr std::size_t Capacity = 128;
constexpr std::uint8_t Filler = 0x33;

// Leaves filler bytes in ring from offset start on, its free space right after them. An
// empty ring starts at offset 0.
void Shape(ByteRing& ring, std::size_t start, std::size_t filler)
{
    const Bytes bytes(start + filler, Filler);
    ring.Clear();
    if (filler == 0) {
        return;
    }
    (void)ring.Append(bytes.data(), start + 1);
    ring.Consume(start);
    (void)ring.Append(bytes.data(), filler - 1);
}

// The bytes written after the filler; the filler must be as it was.
Bytes Written(ByteRing& ring, std::size_t filler)
{
    const Bytes all = Take(ring);
    const auto written = all.begin() + static_cast<std::ptrdiff_t>(filler);
    EXPECT_EQ(Bytes(all.begin(), written), Bytes(filler, Filler));
    return {written, all.end()};
}

// What one feed did: per round (the ring shaped again, then calls until one stops short)
// the bytes taken and written, and the answers.
struct Transcript
{
    std::vector<std::size_t> taken;
    Bytes out;
    Bytes replies;
    std::vector<Bytes> after; // what each probe gives after the feed: the state it left
    std::vector<bool> options;

    bool operator==(const Transcript&) const = default;
};

void PrintTo(const Transcript& t, std::ostream* os)
{
    *os << "taken " << testing::PrintToString(t.taken) << ", out " << testing::PrintToString(t.out)
        << ", replies " << testing::PrintToString(t.replies) << ", after "
        << testing::PrintToString(t.after);
}

// Together they tell each state apart: data, after IAC, after a verb, in a
// sub-negotiation, after IAC in it.
const Bytes Probes[] = {{'c'}, {IAC, 'a'}, {IAC, SE, 'x'}};

// How a feed is cut: calls of split bytes into a ring of free bytes starting at start.
struct Feed
{
    std::size_t start;
    std::size_t free;
    std::size_t split;
};

// Feeds in to step as Feed says, a round at a time. step(in, ring) returns the bytes taken.
template <typename Step>
void Rounds(const Bytes& in, const Feed& feed, Transcript& t, const Step& step)
{
    ByteRing ring(Capacity);
    const std::size_t filler = Capacity - feed.free;
    std::size_t pos = 0;
    while (pos < in.size() && t.taken.size() <= in.size()) {
        Shape(ring, feed.start, filler);
        std::size_t round = 0;
        std::size_t took = 0;
        std::size_t offered = 0;
        do {
            offered = std::min(feed.split, in.size() - pos);
            took = step(std::span<const std::uint8_t>(in.data() + pos, offered), ring);
            pos += took;
            round += took;
        } while (took == offered && pos < in.size());
        t.taken.push_back(round);
        const Bytes out = Written(ring, filler);
        t.out.insert(t.out.end(), out.begin(), out.end());
    }
}

Transcript DecodeWith(const IacRuns& runs, const Bytes& in, const Feed& feed)
{
    TelnetCodec codec(runs);
    ByteRing replies(1 << 16);
    Transcript t;
    Rounds(in, feed, t, [&](std::span<const std::uint8_t> part, ByteRing& ring) {
        return codec.Decode(part, ring, &replies);
    });
    for (const Bytes& probe : Probes) {
        TelnetCodec copy = codec;
        ByteRing out(1 << 10);
        EXPECT_EQ(copy.Decode(probe, out, &replies), probe.size());
        t.after.push_back(Take(out));
    }
    t.replies = Take(replies);
    for (int option = 0; option < 256; ++option) {
        t.options.push_back(codec.LocalEnabled(static_cast<std::uint8_t>(option)));
        t.options.push_back(codec.RemoteEnabled(static_cast<std::uint8_t>(option)));
    }
    return t;
}

// The model's transcript has no answers.
Transcript DecodeByModel(const Bytes& in, const Feed& feed)
{
    ModelDecoder model;
    Transcript t;
    Bytes out;
    Rounds(in, feed, t, [&](std::span<const std::uint8_t> part, ByteRing& ring) {
        out.clear();
        const std::size_t took = model.Decode(part, ring.Free(), out);
        (void)ring.Append(out.data(), out.size());
        return took;
    });
    for (const Bytes& probe : Probes) {
        ModelDecoder copy = model;
        Bytes after;
        (void)copy.Decode(probe, 1 << 10, after);
        t.after.push_back(after);
    }
    return t;
}

Transcript EncodeWith(const IacRuns& runs, const Bytes& in, const Feed& feed)
{
    const TelnetCodec codec(runs);
    Transcript t;
    Rounds(in, feed, t, [&](std::span<const std::uint8_t> part, ByteRing& ring) {
        return codec.Encode(part, ring);
    });
    return t;
}

// Encode takes a byte while its encoding fits.
Transcript EncodeByModel(const Bytes& in, const Feed& feed)
{
    Transcript t;
    Rounds(in, feed, t, [](std::span<const std::uint8_t> part, ByteRing& ring) {
        std::size_t took = 0;
        for (; took < part.size(); ++took) {
            const std::uint8_t encoded[] = {part[took], part[took]};
            const std::size_t size = part[took] == IAC ? 2 : 1;
            if (ring.Free() < size) {
                break;
            }
            (void)ring.Append(encoded, size);
        }
        return took;
    });
    return t;
}

constexpr std::size_t Splits[] = {1000000, 1, 2, 3, 7, 16, 63, 64, 65, 129};

// Every shape of the ring's free space (the split is chosen later): each free size, split at each
// place by the ring's end (or not split); all of the ring free only from offset 0, as an empty ring
// starts.
std::vector<Feed> Feeds(std::size_t leastFree)
{
    std::vector<Feed> feeds;
    for (std::size_t free = leastFree; free < Capacity; ++free) {
        const std::size_t filler = Capacity - free;
        for (std::size_t first = 1; first <= free; ++first) {
            // The free space starts first bytes before the end, or where it fits whole.
            const std::size_t tail = first < free ? Capacity - first : free * 13 % (filler + 1);
            const std::size_t start = (tail + Capacity - filler) % Capacity;
            feeds.push_back({start, free, 0});
        }
    }
    feeds.push_back({0, Capacity, 0});
    return feeds;
}

struct Stream
{
    const char* name;
    Bytes bytes;
};

std::vector<Stream> Streams()
{
    std::mt19937 random(2217);
    std::vector<Stream> streams;
    // What a peer sends: data encoded, with requests, commands and sub-negotiations among it.
    const Bytes commands[] = {{IAC, NOP},
                              {IAC, DO, BINARY},
                              {IAC, WILL, SGA},
                              {IAC, DO, TTYPE},
                              {IAC, SB, TTYPE, 1, IAC, IAC, 2, IAC, SE},
                              {IAC, SB, COM_PORT, 5, IAC, WILL, BINARY},
                              Join({{IAC, SB}, Bytes(70, 7), {IAC, SE}})};
    for (const int perMille : {1, 250, 500, 900}) {
        Bytes wire;
        for (std::size_t i = 0; wire.size() < 600; ++i) {
            const Bytes data = ModelDoubled(Random(random, random() % 90, perMille));
            wire = Join({wire, data, commands[i % std::size(commands)]});
        }
        streams.push_back({perMille == 1 ? "wire_few_iacs" : "wire_many_iacs", wire});
    }
    // Raw bytes of each density: any IAC may start any command.
    for (const int perMille : Densities) {
        streams.push_back({"raw", Random(random, 400, perMille)});
    }
    // Runs of IAC of every length up to two blocks, each ended by a plain byte (a command
    // after an odd run), and the same runs doubled.
    Bytes runs;
    Bytes doubledRuns;
    for (std::size_t run = 1; run <= 130; run += run < 20 ? 1 : 9) {
        runs = Join({runs, Bytes(run, IAC), {'r'}});
        doubledRuns = Join({doubledRuns, Bytes(2 * run, IAC), Plain(run % 5)});
    }
    streams.push_back({"iac_runs", runs});
    streams.push_back({"doubled_iac_runs", doubledRuns});
    streams.push_back({"only_iacs", Bytes(300, IAC)});
    return streams;
}

class CodecPaths : public IacRunsLoops
{
};

// Each shape of the ring with a quarter of the streams in turn, so each stream meets shapes
// of every size, and every split.
template <typename Check> void ForEachFeed(std::size_t leastFree, const Check& check)
{
    const std::vector<Stream> streams = Streams();
    const std::vector<Feed> feeds = Feeds(leastFree);
    const std::size_t perFeed = (streams.size() + 3) / 4;
    for (std::size_t i = 0; i < feeds.size() * perFeed && !testing::Test::HasFatalFailure(); ++i) {
        const Stream& stream = streams[i % streams.size()];
        Feed feed = feeds[i / perFeed];
        feed.split = Splits[i / streams.size() % std::size(Splits)];
        SCOPED_TRACE(testing::Message() << stream.name << ", start " << feed.start << ", free "
                                        << feed.free << ", split " << feed.split);
        check(stream.bytes, feed);
    }
}

TEST_P(CodecPaths, DecodeAsTheModel)
{
    ForEachFeed(1, [&](const Bytes& in, const Feed& feed) {
        Transcript got = DecodeWith(*GetParam().runs, in, feed);
        // The answers and the options, which the model leaves out, as the portable loops.
        ASSERT_EQ(got, DecodeWith(PortableIacRuns(), in, feed));
        got.replies.clear();
        got.options.clear();
        ASSERT_EQ(got, DecodeByModel(in, feed));
    });
}

TEST_P(CodecPaths, EncodeAsTheModel)
{
    // Two bytes of room let any byte through.
    ForEachFeed(2, [&](const Bytes& in, const Feed& feed) {
        ASSERT_EQ(EncodeWith(*GetParam().runs, in, feed), EncodeByModel(in, feed));
    });
}

INSTANTIATE_TEST_SUITE_P(Implementations, CodecPaths, testing::ValuesIn(Implementations),
                         ImplementationName);

TEST(IacRuns, TheFastestIsOneOfThem)
{
    const IacRuns* fastest = &FastestIacRuns();
    EXPECT_TRUE(fastest == &PortableIacRuns() || fastest == Ssse3IacRuns());
#if defined(__x86_64__)
    if (__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt")) {
        EXPECT_EQ(fastest, Ssse3IacRuns());
    }
#endif
}

} // namespace
