// Whatever a peer sends: no crash, and the decoded data, the answers and what is logged
// do not depend on how the stream is split or how little room the rings have. The codec
// has the RFC 2217 client on board and the option agreed, so its sub-negotiations are
// taken apart too; answers stay bounded. Encoding any bytes and decoding them again gives
// them back.
#include "core/ByteRing.h"
#include "core/TelnetCodec.h"
#include "platform/com2tcp/ComPortClient.h"

#include <cstdlib>
#include <string>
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

struct Outcome
{
    Bytes data;
    Bytes replies;
    std::vector<std::string> log;

    bool operator==(const Outcome&) const = default;
};

// Decodes in pieces of piece bytes through a data ring of dataSize bytes.
Outcome Decode(const std::uint8_t* in, std::size_t size, std::size_t piece, std::size_t dataSize)
{
    Outcome out;
    ComPortClient client([&](const std::string& line) { out.log.push_back(line); },
                         [&](const std::string& line) { out.log.push_back("! " + line); });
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
        Drain(dataRing, out.data);
        Drain(replyRing, out.replies);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* in, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = in[0] % 16 + 1;
    const Outcome whole = Decode(in + 1, size - 1, size, 1 << 16);
    const Outcome split = Decode(in + 1, size - 1, piece, 4);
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
    const Outcome decoded = Decode(encoded.data(), encoded.size(), piece, 8);
    if (decoded.data != Bytes(in, in + size) || !decoded.replies.empty() || !decoded.log.empty()) {
        std::abort();
    }
    return 0;
}
