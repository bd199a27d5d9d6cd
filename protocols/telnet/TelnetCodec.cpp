#include "protocols/telnet/TelnetCodec.h"

#include "core/ByteRing.h"
#include "protocols/telnet/IacRuns.h"

#include <algorithm>
#include <cstring>

namespace {

bool AlwaysAcceptable(std::uint8_t option)
{
    return option == TelnetCodec::OptionBinary || option == TelnetCodec::OptionSuppressGoAhead;
}

// Writes straight into a ring's free space, piece by piece (two when it wraps), and
// commits once at the end.
class RingWriter
{
public:
    explicit RingWriter(ByteRing& ring)
        : m_ring(ring), m_pieces(ring.Writable(m_parts)), m_free(ring.Free())
    {}
    ~RingWriter() { m_ring.Commit(m_written); }
    RingWriter(const RingWriter&) = delete;
    RingWriter& operator=(const RingWriter&) = delete;

    std::size_t Free() const { return m_free - m_written; }

    // The free space of the current piece; empty when the ring is full.
    std::span<std::uint8_t> Piece()
    {
        if (m_offset == m_parts[m_index].iov_len && m_index + 1 < m_pieces) {
            ++m_index;
            m_offset = 0;
        }
        if (m_index >= m_pieces) {
            return {};
        }
        auto* base = static_cast<std::uint8_t*>(m_parts[m_index].iov_base);
        return {base + m_offset, m_parts[m_index].iov_len - m_offset};
    }

    // Takes the first count bytes of Piece() as written.
    void Advance(std::size_t count)
    {
        m_offset += count;
        m_written += count;
    }

    // The caller checks Free() first.
    void Put(std::uint8_t byte)
    {
        Piece()[0] = byte;
        Advance(1);
    }

private:
    ByteRing& m_ring;
    iovec m_parts[2] = {};
    int m_pieces = 0;
    int m_index = 0;
    std::size_t m_offset = 0;
    std::size_t m_free = 0;
    std::size_t m_written = 0;
};

// Length of the run before the next IAC, or of all of in when there is none.
std::size_t PlainRun(const std::uint8_t* in, std::size_t size)
{
    const auto* iac = static_cast<const std::uint8_t*>(std::memchr(in, TelnetCodec::Iac, size));
    return iac ? static_cast<std::size_t>(iac - in) : size;
}

} // namespace

TelnetCodec::TelnetCodec() : TelnetCodec(FastestIacRuns()) {}

TelnetCodec::TelnetCodec(const IacRuns& runs) : m_runs(&runs) {}

void TelnetCodec::Reset()
{
    m_state = State::Data;
    m_verb = 0;
    m_local.fill(false);
    m_remote.fill(false);
    m_offered.fill(false);
    m_subSize = 0;
    m_subTooLong = false;
}

void TelnetCodec::AcceptLocal(std::uint8_t option, TelnetSubnegotiationHandler* handler)
{
    m_handlers[option] = handler;
}

void TelnetCodec::AcceptRemote(std::uint8_t option, TelnetSubnegotiationHandler* handler)
{
    m_remoteHandlers[option] = handler;
}

bool TelnetCodec::Offer(std::uint8_t option, ByteRing& out)
{
    if (m_local[option] || m_offered[option] || out.Free() < ReplySize) {
        return false;
    }
    const std::uint8_t triple[ReplySize] = {Iac, Will, option};
    (void)out.Append(triple, ReplySize);
    m_offered[option] = true;
    return true;
}

std::size_t TelnetCodec::Encode(std::span<const std::uint8_t> in, ByteRing& out) const
{
    RingWriter writer(out);
    std::size_t done = 0;
    while (done < in.size()) {
        const std::span<std::uint8_t> piece = writer.Piece();
        if (piece.size() >= 2) {
            // As much as surely fits, every byte doubled or not.
            const std::size_t count = std::min(in.size() - done, piece.size() / 2);
            writer.Advance(m_runs->doubled(in.subspan(done, count), piece.data()));
            done += count;
            continue;
        }
        // At the end of a piece: one byte, its pair perhaps across the wrap, if it fits.
        std::uint8_t encoded[2];
        const std::size_t size = m_runs->doubled(in.subspan(done, 1), encoded);
        if (writer.Free() < size) {
            break;
        }
        for (std::size_t i = 0; i < size; ++i) {
            writer.Put(encoded[i]);
        }
        ++done;
    }
    return done;
}

std::size_t TelnetCodec::Decode(std::span<const std::uint8_t> in, ByteRing& data, ByteRing* replies)
{
    RingWriter writer(data);
    std::size_t pos = 0;
    while (pos < in.size()) {
        const std::uint8_t byte = in[pos];
        switch (m_state) {
        case State::Data: {
            // As much as fits in the current piece; when the ring is full, one byte into
            // spare, which is refused unless it is an IAC (that only starts a command).
            const std::span<std::uint8_t> piece = writer.Piece();
            std::uint8_t spare = 0;
            const std::size_t count =
                std::min(in.size() - pos, std::max<std::size_t>(piece.size(), 1));
            const Undoubled run =
                m_runs->undoubled(in.subspan(pos, count), piece.empty() ? &spare : piece.data());
            if (run.written > piece.size()) {
                return pos;
            }
            writer.Advance(run.written);
            pos += run.read;
            if (run.afterIac) {
                m_state = State::Command;
            }
            break;
        }
        case State::Command:
            if (byte == Iac) {
                if (writer.Free() == 0) {
                    return pos;
                }
                writer.Put(byte);
                m_state = State::Data;
            } else if (byte >= Will) {
                m_verb = byte;
                m_state = State::Option;
            } else if (byte == Sb) {
                m_state = State::Sub;
                m_subSize = 0;
                m_subTooLong = false;
            } else {
                // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA and a stray SE carry nothing
                // for a serial line: they are dropped.
                m_state = State::Data;
            }
            ++pos;
            break;
        case State::Option:
            if (replies && replies->Free() < ReplySize) {
                return pos;
            }
            if (const std::uint8_t answer = Negotiate(m_verb, byte); answer && replies) {
                const std::uint8_t triple[ReplySize] = {Iac, answer, byte};
                (void)replies->Append(triple, ReplySize);
            }
            m_state = State::Data;
            ++pos;
            break;
        case State::Sub: {
            // Parameters are taken in one go up to the next IAC.
            const std::size_t run = PlainRun(in.data() + pos, in.size() - pos);
            CollectSub(in.data() + pos, run);
            pos += run;
            if (pos < in.size()) {
                m_state = State::SubCommand;
                ++pos;
            }
            break;
        }
        case State::SubCommand:
            if (byte == Se) {
                if (replies && replies->Free() < MaxAnswerSize) {
                    return pos;
                }
                EndSub(replies);
                m_state = State::Data;
            } else if (byte == Iac) {
                CollectSub(&byte, 1); // a doubled 0xFF inside the parameters
                m_state = State::Sub;
            } else {
                // An unterminated sub-negotiation (RFC 855 leaves it undefined): end it
                // and read this byte as the command it introduces.
                m_state = State::Command;
                break;
            }
            ++pos;
            break;
        }
    }
    return pos;
}

void TelnetCodec::CollectSub(const std::uint8_t* bytes, std::size_t size)
{
    if (size > m_sub.size() - m_subSize) {
        m_subTooLong = true;
        return;
    }
    std::memcpy(m_sub.data() + m_subSize, bytes, size);
    m_subSize += size;
}

void TelnetCodec::EndSub(ByteRing* replies)
{
    if (m_subSize == 0 || m_subTooLong) {
        return;
    }
    const std::uint8_t option = m_sub[0];
    const std::span<const std::uint8_t> parameters{m_sub.data() + 1, m_subSize - 1};
    if (m_handlers[option] && m_local[option]) {
        m_handlers[option]->Subnegotiation(option, parameters, replies);
    } else if (m_remoteHandlers[option] && m_remote[option]) {
        m_remoteHandlers[option]->Subnegotiation(option, parameters, replies);
    }
}

std::uint8_t TelnetCodec::Negotiate(std::uint8_t verb, std::uint8_t option)
{
    switch (verb) {
    case Will:
        if (m_remote[option]) {
            return 0;
        }
        m_remote[option] = AlwaysAcceptable(option) || m_remoteHandlers[option] != nullptr;
        return m_remote[option] ? Do : Dont;
    case Wont:
        if (!m_remote[option]) {
            return 0;
        }
        m_remote[option] = false;
        return Dont;
    case Do:
        if (m_offered[option]) {
            m_offered[option] = false; // the answer to our offer
            m_local[option] = true;
            return 0;
        }
        if (m_local[option]) {
            return 0;
        }
        m_local[option] = AlwaysAcceptable(option) || m_handlers[option] != nullptr;
        return m_local[option] ? Will : Wont;
    case Dont:
        if (m_offered[option]) {
            m_offered[option] = false; // refused: stays off, and the refusal is not answered
            return 0;
        }
        if (!m_local[option]) {
            return 0;
        }
        m_local[option] = false;
        return Wont;
    default:
        return 0;
    }
}
