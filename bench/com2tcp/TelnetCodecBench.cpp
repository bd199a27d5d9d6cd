// The telnet codec alone, on one pty read's worth of serial data (a line buffer, 4095
// bytes) going into the bridge's 64 KiB rings: Encode towards the network, Decode of the
// same bytes encoded coming back. Data with few 0xFF bytes (one in about a thousand) and
// with a quarter of them (what bench_com2tcp streams).
#include "core/ByteRing.h"
#include "protocols/telnet/TelnetCodec.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t Block = 4095;
constexpr std::size_t RingSize = 64 * 1024;

// Random bytes of which iacPerMille in a thousand are 0xFF, the rest anything else.
Bytes SerialData(int iacPerMille)
{
    std::mt19937 generator(7);
    std::uniform_int_distribution<int> perMille(0, 999);
    std::uniform_int_distribution<int> other(0, 254);
    Bytes bytes(Block);
    for (auto& b : bytes) {
        b = perMille(generator) < iacPerMille ? TelnetCodec::Iac
                                              : static_cast<std::uint8_t>(other(generator));
    }
    return bytes;
}

Bytes Encoded(const Bytes& data)
{
    TelnetCodec codec;
    ByteRing ring(RingSize);
    (void)codec.Encode(data, ring);
    iovec parts[2];
    (void)ring.Readable(parts);
    const auto* base = static_cast<const std::uint8_t*>(parts[0].iov_base);
    return {base, base + parts[0].iov_len};
}

void BM_Encode(benchmark::State& state)
{
    const Bytes data = SerialData(static_cast<int>(state.range(0)));
    const TelnetCodec codec;
    ByteRing ring(RingSize);
    for (auto _ : state) {
        ring.Clear();
        benchmark::DoNotOptimize(codec.Encode(data, ring));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Encode)->ArgName("iac_per_mille")->Arg(1)->Arg(250);

void BM_Decode(benchmark::State& state)
{
    const Bytes data = SerialData(static_cast<int>(state.range(0)));
    const Bytes wire = Encoded(data);
    TelnetCodec codec;
    ByteRing ring(RingSize);
    ByteRing replies(RingSize);
    for (auto _ : state) {
        ring.Clear();
        benchmark::DoNotOptimize(codec.Decode(wire, ring, &replies));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Decode)->ArgName("iac_per_mille")->Arg(1)->Arg(250);

} // namespace

BENCHMARK_MAIN();
