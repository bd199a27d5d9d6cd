#include "core/TelnetCodec.h"

#include "core/ByteRing.h"

#include <cstring>

namespace {

bool AlwaysAcceptable(std::uint8_t option)
{
    return option == TelnetCodec::OptionBinary || option == TelnetCodec::OptionSuppressGoAhead;
}

// Writes straight into a ring's free space (both pieces of it) and commits once at the
// end: the codec's inner loops then cost a compare and a store per byte. The caller
// checks Free() first.
class RingWriter
{
public:
    explicit RingWriter(ByteRing& ring) : m_ring(ring)
    {
        m_room = ring.Writable(m_parts) > 0 ? m_parts[0].iov_len : 0;
        m_free = ring.Free();
    }
    ~RingWriter() { m_ring.Commit(m_written); }
    RingWriter(const RingWriter&) = delete;
    RingWriter& operator=(const RingWriter&) = delete;

    std::size_t Free() const { return m_free - m_written; }

    void Put(std::uint8_t byte)
    {
        NextPieceIfFull();
        static_cast<std::uint8_t*>(m_parts[m_index].iov_base)[m_offset++] = byte;
        --m_room;
        ++m_written;
    }

private:
    void NextPieceIfFull()
    {
        if (m_room == 0) {
            ++m_index;
            m_offset = 0;
            m_room = m_parts[m_index].iov_len;
        }
    }

    ByteRing& m_ring;
    iovec m_parts[2] = {};
    int m_index = 0;
    std::size_t m_offset = 0;
    std::size_t m_room = 0;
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
    for (; done < in.size(); ++done) {
        const std::uint8_t byte = in[done];
        if (writer.Free() < (byte == Iac ? 2u : 1u)) {
            break;
        }
        writer.Put(byte);
        if (byte == Iac) {
            writer.Put(Iac);
        }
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
        case State::Data:
            if (byte == Iac) {
                m_state = State::Command;
            } else if (writer.Free() == 0) {
                return pos;
            } else {
                writer.Put(byte);
            }
            ++pos;
            break;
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
