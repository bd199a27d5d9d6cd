#include "protocols/telnet/IacRuns.h"

#include "protocols/telnet/TelnetCodec.h"

#include <algorithm>
#include <cstring>

namespace {

// Data goes a machine word at a time where it has no 0xFF, so runs of plain bytes cost
// little; dense 0xFF data (runs of a few bytes) goes a byte at a time, cheaper there than
// a memchr and a memcpy call per run.
constexpr std::size_t Word = sizeof(std::uint64_t);

bool NoIac(const std::uint8_t* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, Word);
    // A 0xFF byte is a zero byte of ~word; this is the classic test for one.
    const std::uint64_t inverse = ~word;
    return ((inverse - 0x0101010101010101u) & ~inverse & 0x8080808080808080u) == 0;
}

// A byte is stored twice and kept once or twice, not branched on: data dense with 0xFF
// would mispredict at each one.
std::size_t Doubled(std::span<const std::uint8_t> in, std::uint8_t* out)
{
    std::uint8_t* to = out;
    for (std::size_t i = 0; i < in.size();) {
        const std::size_t count = std::min(in.size() - i, Word);
        if (count == Word && NoIac(in.data() + i)) {
            std::memcpy(to, in.data() + i, Word);
            to += Word;
        } else {
            for (const std::uint8_t byte : in.subspan(i, count)) {
                to[0] = byte;
                to[1] = byte;
                to += 1 + (byte == TelnetCodec::Iac);
            }
        }
        i += count;
    }
    return static_cast<std::size_t>(to - out);
}

// Like Doubled(), a byte is stored and then kept or not.
Undoubled Undouble(std::span<const std::uint8_t> in, std::uint8_t* out)
{
    Undoubled result;
    while (result.read < in.size()) {
        if (in.size() - result.read >= Word && NoIac(in.data() + result.read) && !result.afterIac) {
            std::memcpy(out + result.written, in.data() + result.read, Word);
            result.read += Word;
            result.written += Word;
            continue;
        }
        const std::uint8_t byte = in[result.read];
        const bool iac = byte == TelnetCodec::Iac;
        if (result.afterIac && !iac) {
            break;
        }
        out[result.written] = byte;
        result.written += result.afterIac || !iac;
        result.afterIac = iac && !result.afterIac;
        ++result.read;
    }
    return result;
}

} // namespace

const IacRuns& PortableIacRuns()
{
    static constexpr IacRuns Runs{Doubled, Undouble};
    return Runs;
}

const IacRuns& FastestIacRuns()
{
    static const IacRuns& fastest = Ssse3IacRuns() ? *Ssse3IacRuns() : PortableIacRuns();
    return fastest;
}
