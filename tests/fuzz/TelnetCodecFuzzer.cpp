// Whatever a peer sends: no crash, and the decoded data, the answers and what is logged
// do not depend on how the stream is split, how little room the rings have or where their
// free space wraps. The codec has the RFC 2217 client on board and the option agreed, so
// its sub-negotiations are taken apart too; answers stay bounded. Encoding any bytes and
// decoding them again gives them back; encoding them in pieces through a small ring gives
// the same bytes as in one go.
#include "core/ByteRing.h"
#include "platform/com2tcp/ComPortClient.h"
#include "protocols/telnet/TelnetCodec.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes all but the last leave bytes of ring; a ring that keeps some wraps as it goes.
void Drain(ByteRing& ring, Bytes& into, std::size_t leave = 0)
{
    iovec parts[2];
    const int n = ring.Readable(parts);
    const std::size_t take = ring.Size() - std::min(leave, ring.Size());
    std::size_t taken = 0;
    for (int i = 0; i < n && taken < take; ++i) {
        const auto* base = static_cast<const std::uint8_t*>(parts[i].iov_base);
        const std::size_t chunk = std::min(parts[i].iov_len, take - taken);
        into.insert(into.end(), base, base + chunk);
        taken += chunk;
    }
    ring.Consume(taken);
}

struct Outcome
{
    Bytes data;
    Bytes replies;
    std::vector<std::string> log;

    bool operator==(const Outcome&) const = default;
};

// Decodes in pieces of piece bytes through a data ring of dataSize bytes, of which leave
// are kept back after each piece.
Outcome Decode(const std::uint8_t* in, std::size_t size, std::size_t piece, std::size_t dataSize,
               std::size_t leave)
{
    Outcome out;
    ComPortClient client([&](PeerLine kind, const std::string& line) {
        out.log.push_back((kind == PeerLine::Answer ? "! " : "") + line);
    });
    TelnetCodec codec;
    codec.AcceptLocal(TelnetCodec::OptionComPort, &client);
    ByteRing dataRing(dataSize);
    ByteRing replyRing(TelnetCodec::MaxAnswerSize);
    if (!codec.Offer(TelnetCodec::OptionComPort, replyRing)) {
        std::abort();
    }
    replyRing.Clear();
    const std::uint8_t agree[] = {TelnetCodec::Iac, TelnetCodec::Do, TelnetCodec::OptionComPort};
    (void)codec.Decode(agree, dataRing, &replyRing);
    LineSettings settings;
    settings.baud = 9600;
    client.Want(settings);
    ByteRing sent(1 << 10);
    (void)client.Send(sent);
    // What the set-up itself logs is not the peer's doing.
    out.log.clear();
    std::size_t pos = 0;
    while (pos < size) {
        const std::size_t n = std::min(piece, size - pos);
        const std::size_t before = replyRing.Size();
        pos += codec.Decode({in + pos, n}, dataRing, &replyRing);
        // One request's answer is a triple; a sub-negotiation's answer stays bounded.
        if (replyRing.Size() - before > TelnetCodec::MaxAnswerSize) {
            std::abort();
        }
        Drain(dataRing, out.data, leave);
        Drain(replyRing, out.replies);
    }
    Drain(dataRing, out.data);
    return out;
}

// Encodes in pieces of piece bytes through a wire ring of 8 bytes, 1 kept back each time.
Bytes EncodeInPieces(const std::uint8_t* in, std::size_t size, std::size_t piece)
{
    const TelnetCodec codec;
    ByteRing wire(8);
    Bytes out;
    for (std::size_t pos = 0; pos < size;) {
        pos += codec.Encode({in + pos, std::min(piece, size - pos)}, wire);
        Drain(wire, out, 1);
    }
    Drain(wire, out);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* in, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = in[0] % 16 + 1;
    const Outcome whole = Decode(in + 1, size - 1, size, 1 << 16, 0);
    const Outcome split = Decode(in + 1, size - 1, piece, 4, 1);
    // Answers are never more than one per request byte: a flood cannot make them grow.
    if (whole != split || whole.replies.size() > 3 * size + TelnetCodec::MaxAnswerSize) {
        std::abort();
    }

    TelnetCodec codec;
    ByteRing wire(2 * size + 2);
    if (codec.Encode({in, size}, wire) != size) {
        std::abort();
    }
    Bytes encoded;
    Drain(wire, encoded);
    if (EncodeInPieces(in, size, piece) != encoded) {
        std::abort();
    }
    const Outcome decoded = Decode(encoded.data(), encoded.size(), piece, 8, 1);
    if (decoded.data != Bytes(in, in + size) || !decoded.replies.empty() || !decoded.log.empty()) {
        std::abort();
    }
    return 0;
}
