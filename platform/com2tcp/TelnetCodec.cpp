/*
 * Translates between serial bytes and the telnet stream of one connection. Encode() keeps no
 * state, while Decode() is a state machine whose state, pending verb and option tables last
 * between calls, so a command may be split across reads at any byte. Both return how much input
 * they took, and the caller has to offer the rest again once there is room. Without a Reset()
 * between connections, a half-read command and old options would carry over.
 */
#include "platform/com2tcp/TelnetCodec.h"

#include "platform/com2tcp/ByteRing.h"

#include <cstring>

namespace {

bool Acceptable(std::uint8_t option)
{
    return option == TelnetCodec::kOptionBinary || option == TelnetCodec::kOptionSuppressGoAhead;
}

} // namespace

void TelnetCodec::Reset()
{
    m_state = State::Data;
    m_verb = 0;
    m_local.fill(false);
    m_remote.fill(false);
}

// Copies the run up to the next 0xFF in one go, then writes the doubled pair. For example, 41 FF
// 42 with three bytes free puts out 41 FF FF and returns 2, leaving 42 for the next call.
std::size_t TelnetCodec::Encode(std::span<const std::uint8_t> in, ByteRing& out) const
{
    std::size_t done = 0;
    while (done < in.size()) {
        const auto* start = in.data() + done;
        const std::size_t left = in.size() - done;
        const auto* iac = static_cast<const std::uint8_t*>(std::memchr(start, kIac, left));
        const std::size_t plain = iac ? static_cast<std::size_t>(iac - start) : left;
        const std::size_t copied = out.Append(start, plain);
        done += copied;
        if (copied < plain || !iac) {
            break;
        }
        if (out.Free() < 2) {
            break;
        }
        static constexpr std::uint8_t doubled[2] = {kIac, kIac};
        (void)out.Append(doubled, 2);
        ++done;
    }
    return done;
}

std::size_t TelnetCodec::Decode(std::span<const std::uint8_t> in, ByteRing& data, ByteRing* replies)
{
    std::size_t pos = 0;
    while (pos < in.size()) {
        const std::uint8_t byte = in[pos];
        switch (m_state) {
        case State::Data: {
            const auto* start = in.data() + pos;
            const auto* iac =
                static_cast<const std::uint8_t*>(std::memchr(start, kIac, in.size() - pos));
            const std::size_t plain = iac ? static_cast<std::size_t>(iac - start) : in.size() - pos;
            const std::size_t copied = data.Append(start, plain);
            pos += copied;
            // The state is still Data, so the next call resumes in the middle of the run.
            if (copied < plain) {
                return pos;
            }
            if (iac) {
                m_state = State::Command;
                ++pos;
            }
            break;
        }
        case State::Command:
            if (byte == kIac) {
                // With no room the state stays Command and the byte is not consumed, so the next
                // call repeats just this step and the 0xFF is not lost.
                if (data.Append(&byte, 1) == 0) {
                    return pos;
                }
                m_state = State::Data;
            } else if (byte >= kWill) {
                // 255 was handled above, so this range is exactly WILL, WONT, DO and DONT (251 to
                // 254). The verb is kept because the option byte may come in a later read.
                m_verb = byte;
                m_state = State::Option;
            } else if (byte == kSb) {
                m_state = State::Sub;
            } else {
                // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA and a stray SE carry nothing
                // for a serial line: they are dropped.
                m_state = State::Data;
            }
            ++pos;
            break;
        case State::Option:
            // Room is checked before Negotiate(), which changes the option table. If the answer
            // failed to fit afterwards, the same request offered again would look settled and get
            // no reply.
            if (replies && replies->Free() < kReplySize) {
                return pos;
            }
            if (const std::uint8_t answer = Negotiate(m_verb, byte); answer && replies) {
                const std::uint8_t triple[kReplySize] = {kIac, answer, byte};
                (void)replies->Append(triple, kReplySize);
            }
            m_state = State::Data;
            ++pos;
            break;
        case State::Sub:
            if (byte == kIac) {
                m_state = State::SubCommand;
            }
            ++pos;
            break;
        case State::SubCommand:
            if (byte == kSe) {
                m_state = State::Data;
            } else if (byte == kIac) {
                m_state = State::Sub; // a doubled 0xFF inside the parameters
            } else {
                // An unterminated sub-negotiation (RFC 855 leaves it undefined): end it
                // and read this byte as the command it introduces.
                m_state = State::Command;
                // Leaving the switch here skips the ++pos below, so the byte is read again: in IAC
                // SB ... IAC DO 3, the DO is taken as a verb and option 3 is negotiated.
                break;
            }
            ++pos;
            break;
        }
    }
    return pos;
}

// WILL and WONT concern the peer's table, DO and DONT ours. A first DO 3 turns the option on and
// returns WILL; a second finds it on and returns 0. A refused option stays off, so DO 1 returns
// WONT each time it comes.
std::uint8_t TelnetCodec::Negotiate(std::uint8_t verb, std::uint8_t option)
{
    switch (verb) {
    case kWill:
        if (m_remote[option]) {
            return 0;
        }
        m_remote[option] = Acceptable(option);
        return m_remote[option] ? kDo : kDont;
    case kWont:
        if (!m_remote[option]) {
            return 0;
        }
        m_remote[option] = false;
        return kDont;
    case kDo:
        if (m_local[option]) {
            return 0;
        }
        m_local[option] = Acceptable(option);
        return m_local[option] ? kWill : kWont;
    case kDont:
        if (!m_local[option]) {
            return 0;
        }
        m_local[option] = false;
        return kWont;
    default:
        return 0;
    }
}
