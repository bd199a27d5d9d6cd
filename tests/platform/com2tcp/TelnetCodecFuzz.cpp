// Whatever a peer sends: no crash, and the decoded data and answers do not depend on how
// the stream is split or how little room the rings have. Encoding any bytes and decoding
// them again gives them back.
#include "core/ByteRing.h"
#include "platform/com2tcp/TelnetCodec.h"

#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Drain(ByteRing& ring, Bytes& into)
{
    iovec parts[2];
    const int n = ring.Readable(parts);
    std::size_t taken = 0;
    for (int i = 0; i < n; ++i) {
        const auto* base = static_cast<const std::uint8_t*>(parts[i].iov_base);
        into.insert(into.end(), base, base + parts[i].iov_len);
        taken += parts[i].iov_len;
    }
    ring.Consume(taken);
}

// Decodes in pieces of piece bytes through rings of the given sizes.
void Decode(const std::uint8_t* in, std::size_t size, std::size_t piece, std::size_t ringSize,
            Bytes& data, Bytes& replies)
{
    TelnetCodec codec;
    ByteRing dataRing(ringSize);
    ByteRing replyRing(ringSize);
    std::size_t pos = 0;
    while (pos < size) {
        const std::size_t n = std::min(piece, size - pos);
        pos += codec.Decode({in + pos, n}, dataRing, &replyRing);
        Drain(dataRing, data);
        Drain(replyRing, replies);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* in, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = in[0] % 16 + 1;
    Bytes data, replies, smallData, smallReplies;
    Decode(in + 1, size - 1, size, 1 << 16, data, replies);
    Decode(in + 1, size - 1, piece, 4, smallData, smallReplies);
    if (data != smallData || replies != smallReplies || replies.size() % 3 != 0) {
        std::abort();
    }

    TelnetCodec codec;
    ByteRing wire(2 * size + 2);
    if (codec.Encode({in, size}, wire) != size) {
        std::abort();
    }
    Bytes encoded;
    Drain(wire, encoded);
    Bytes decoded, answers;
    Decode(encoded.data(), encoded.size(), piece, 8, decoded, answers);
    if (decoded != Bytes(in, in + size) || !answers.empty()) {
        std::abort();
    }
    return 0;
}
