// The data loops 16 bytes at a time: a block's 0xFF bytes become a bit mask (pcmpeqb,
// pmovmskb), and a table indexed by each 8 bits of it gives the byte shuffle (pshufb) that
// spreads those 8 bytes out with every 0xFF twice, or packs them with the dropped ones left
// out. Chosen at run time, so the build needs no -m flag and runs on any x86-64.
#include "protocols/telnet/IacRuns.h"

#if defined(__x86_64__)

#include <array>
#include <cstring>
#include <immintrin.h>

namespace {

using Shuffle = std::array<std::uint8_t, 16>;

// For each mask of the 0xFF bytes among 8: where each byte of their encoding comes from.
constexpr std::array<Shuffle, 256> SpreadTable()
{
    std::array<Shuffle, 256> table{};
    for (std::size_t mask = 0; mask < table.size(); ++mask) {
        std::size_t to = 0;
        for (std::uint8_t from = 0; from < 8; ++from) {
            table[mask][to++] = from;
            if ((mask >> from & 1) != 0) {
                table[mask][to++] = from;
            }
        }
    }
    return table;
}

// For each mask of the bytes among 8 that are dropped: where each byte kept comes from.
constexpr std::array<Shuffle, 256> SqueezeTable()
{
    std::array<Shuffle, 256> table{};
    for (std::size_t mask = 0; mask < table.size(); ++mask) {
        std::size_t to = 0;
        for (std::uint8_t from = 0; from < 8; ++from) {
            if ((mask >> from & 1) == 0) {
                table[mask][to++] = from;
            }
        }
    }
    return table;
}

constexpr std::array<Shuffle, 256> Spread = SpreadTable();
constexpr std::array<Shuffle, 256> Squeeze = SqueezeTable();

#define PELRIN_SSSE3 [[gnu::target("ssse3,popcnt")]]

PELRIN_SSSE3 __m128i Load(const std::uint8_t* bytes)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

PELRIN_SSSE3 void Store(std::uint8_t* bytes, __m128i value)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), value);
}

PELRIN_SSSE3 unsigned IacMask(__m128i block)
{
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(-1))));
}

// The shuffle of the high 8 bytes of a block: the table's, moved up by 8.
PELRIN_SSSE3 __m128i HighHalf(const Shuffle& shuffle)
{
    return _mm_add_epi8(Load(shuffle.data()), _mm_set1_epi8(8));
}

// Encodes 16 bytes into out, which has room for 32; returns the bytes of the encoding.
PELRIN_SSSE3 std::size_t DoubleBlock(const std::uint8_t* in, std::uint8_t* out)
{
    const __m128i block = Load(in);
    const unsigned iacs = IacMask(block);
    if (iacs == 0) {
        Store(out, block);
        return 16;
    }
    const unsigned low = iacs & 0xFF;
    const unsigned high = iacs >> 8;
    Store(out, _mm_shuffle_epi8(block, Load(Spread[low].data())));
    Store(out + 8 + __builtin_popcount(low), _mm_shuffle_epi8(block, HighHalf(Spread[high])));
    return 16 + __builtin_popcount(iacs);
}

PELRIN_SSSE3 std::size_t DoubledSsse3(std::span<const std::uint8_t> in, std::uint8_t* out)
{
    std::uint8_t* to = out;
    std::size_t done = 0;
    for (; in.size() - done >= 16; done += 16) {
        to += DoubleBlock(in.data() + done, to);
    }
    if (const std::size_t rest = in.size() - done; rest > 0) {
        // The last bytes as a block padded with bytes that are not 0xFF, which come out
        // last and are left off.
        std::uint8_t padded[16] = {};
        std::uint8_t spread[32];
        std::memcpy(padded, in.data() + done, rest);
        const std::size_t size = DoubleBlock(padded, spread) - (16 - rest);
        std::memcpy(to, spread, size);
        to += size;
    }
    return static_cast<std::size_t>(to - out);
}

// Packs the bytes of a block that dropped (a bit each) leaves into out, which has room for
// 16; returns how many.
PELRIN_SSSE3 std::size_t SqueezeBlock(__m128i block, unsigned dropped, std::uint8_t* out)
{
    const unsigned low = dropped & 0xFF;
    const unsigned high = dropped >> 8;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(block, Load(Squeeze[low].data())));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 - __builtin_popcount(low)),
                     _mm_shuffle_epi8(block, HighHalf(Squeeze[high])));
    return 16 - __builtin_popcount(dropped);
}

constexpr std::size_t Wide = 64; // Undouble's block: four of 16, one bit of a word each

// Undoubles 64 bytes into out (room for 64) in the data state, or right after an IAC when
// afterIac. Reads all of them unless a command starts among them.
//
// In a run of 0xFF bytes the first of each pair starts it, so only the run's length
// matters: a run of even length is pairs, and dropping its bytes at odd places keeps half
// of them wherever it starts. The first run of odd length ends with an IAC that starts a
// command, or that pairs with the first byte of the next block when the run ends the
// block. Odd runs are found by adding each run's first bit to the mask (separately for
// runs that start on even and on odd places): the carry runs through the run and lands on
// the byte after it, and that byte's place tells the run's length odd or even.
[[gnu::always_inline]] PELRIN_SSSE3 inline Undoubled UndoubleBlock(const std::uint8_t* in,
                                                                   std::uint8_t* out, bool afterIac)
{
    const __m128i block0 = Load(in);
    const __m128i block1 = Load(in + 16);
    const __m128i block2 = Load(in + 32);
    const __m128i block3 = Load(in + 48);
    const std::uint64_t iacs =
        std::uint64_t{IacMask(block0)} | std::uint64_t{IacMask(block1)} << 16 |
        std::uint64_t{IacMask(block2)} << 32 | std::uint64_t{IacMask(block3)} << 48;
    // After an IAC the first byte is the second of a pair, kept, or starts a command.
    const std::uint64_t carried = afterIac;
    if ((carried & ~iacs) != 0) {
        return {0, 0, true};
    }
    if (iacs == 0) {
        Store(out, block0);
        Store(out + 16, block1);
        Store(out + 32, block2);
        Store(out + 48, block3);
        return {Wide, Wide, false};
    }
    const std::uint64_t runs = iacs & ~carried; // the 0xFF bytes that pair among themselves
    constexpr std::uint64_t Even = 0x5555555555555555u;
    constexpr std::uint64_t Odd = ~Even;
    const std::uint64_t starts = runs & ~(runs << 1);
    const std::uint64_t fromEven = runs + (starts & Even);
    std::uint64_t fromOdd = 0;
    // A carry out of the word is an odd run from an odd place to the end.
    const bool oddAtEnd = __builtin_add_overflow(runs, starts & Odd, &fromOdd);
    const std::uint64_t afterOdd = (fromEven & ~runs & Odd) | (fromOdd & ~runs & Even);
    std::uint64_t dropped = runs & Odd;
    Undoubled result{Wide, 0, oddAtEnd};
    if (afterOdd != 0) {
        const int command = __builtin_ctzll(afterOdd);
        dropped =
            (dropped | std::uint64_t{1} << (command - 1)) & ((std::uint64_t{1} << command) - 1);
        result = {static_cast<std::size_t>(command), 0, true};
    }
    // The bytes past a command are packed too (room is there), but not counted.
    std::uint8_t* to = out;
    to += SqueezeBlock(block0, dropped & 0xFFFF, to);
    to += SqueezeBlock(block1, (dropped >> 16) & 0xFFFF, to);
    to += SqueezeBlock(block2, (dropped >> 32) & 0xFFFF, to);
    (void)SqueezeBlock(block3, dropped >> 48, to);
    result.written = result.read - static_cast<std::size_t>(__builtin_popcountll(dropped));
    return result;
}

PELRIN_SSSE3 Undoubled UndoubledSsse3(std::span<const std::uint8_t> in, std::uint8_t* out)
{
    Undoubled result;
    const auto add = [&result](const Undoubled& block) {
        result.read += block.read;
        result.written += block.written;
        result.afterIac = block.afterIac;
    };
    while (in.size() - result.read >= Wide) {
        const Undoubled block =
            UndoubleBlock(in.data() + result.read, out + result.written, result.afterIac);
        add(block);
        if (block.read < Wide) {
            return result;
        }
    }
    if (const std::size_t rest = in.size() - result.read; rest > 0) {
        // The last bytes as a block padded with bytes that are not 0xFF: a command does not
        // start in the padding, and the padding's bytes are left off.
        std::uint8_t padded[Wide] = {};
        std::uint8_t squeezed[Wide];
        std::memcpy(padded, in.data() + result.read, rest);
        Undoubled block = UndoubleBlock(padded, squeezed, result.afterIac);
        if (block.read > rest) {
            block.written -= block.read - rest;
            block.read = rest;
        }
        std::memcpy(out + result.written, squeezed, block.written);
        add(block);
    }
    return result;
}

} // namespace

const IacRuns* Ssse3IacRuns()
{
    static constexpr IacRuns Runs{DoubledSsse3, UndoubledSsse3};
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt") ? &Runs : nullptr;
}

#else

const IacRuns* Ssse3IacRuns()
{
    return nullptr;
}

#endif
