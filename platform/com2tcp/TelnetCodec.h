#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class ByteRing;

// The telnet framing of one connection (RFC 854/855) as the bridge speaks it.
//
// Towards the network every 0xFF data byte is doubled. From the network, IAC IAC becomes
// one 0xFF, commands are removed, sub-negotiations are parsed and skipped, and option
// requests are answered. The bridge never starts a negotiation (a raw peer would see the
// request as data) and never changes its mind, so of the RFC 1143 Q method only the
// states NO and YES occur: a request that would not change an option's state is never
// answered, which is what keeps two peers from looping. BINARY and SUPPRESS-GO-AHEAD are
// accepted in both directions, every other option is refused. Data passes as in binary
// mode whatever was agreed: a serial line carries bytes, so CR NUL is never rewritten.
class TelnetCodec
{
public:
    static constexpr std::uint8_t kIac = 255;
    static constexpr std::uint8_t kDont = 254;
    static constexpr std::uint8_t kDo = 253;
    static constexpr std::uint8_t kWont = 252;
    static constexpr std::uint8_t kWill = 251;
    static constexpr std::uint8_t kSb = 250;
    static constexpr std::uint8_t kSe = 240;
    static constexpr std::uint8_t kOptionBinary = 0;
    static constexpr std::uint8_t kOptionSuppressGoAhead = 3;
    // A reply is always one IAC verb option triple.
    static constexpr std::size_t kReplySize = 3;

    // Back to the start of a connection: no options on, no command half read.
    void Reset();

    // Doubles the 0xFF bytes of in into out; stops before a byte whose encoding does not
    // fit, so out never ends inside a doubled pair. Returns the bytes of in consumed.
    [[nodiscard]] std::size_t Encode(std::span<const std::uint8_t> in, ByteRing& out) const;

    // Decodes bytes from the peer: data into data, answers to option requests into
    // replies (dropped when replies is null: the connection is gone). Stops when data is
    // full or an answer does not fit; returns the bytes of in consumed.
    [[nodiscard]] std::size_t Decode(std::span<const std::uint8_t> in, ByteRing& data,
                                     ByteRing* replies);

    // Whether an option is on for our side (we WILL) or the peer's side (it WILL).
    bool LocalEnabled(std::uint8_t option) const { return m_local[option]; }
    bool RemoteEnabled(std::uint8_t option) const { return m_remote[option]; }

private:
    enum class State
    {
        Data,
        Command,    // after IAC
        Option,     // after IAC WILL/WONT/DO/DONT
        Sub,        // inside IAC SB ... IAC SE
        SubCommand, // after IAC inside a sub-negotiation
    };

    // Applies one request; returns the verb to answer with, or 0 for no answer.
    std::uint8_t Negotiate(std::uint8_t verb, std::uint8_t option);

    State m_state = State::Data;
    std::uint8_t m_verb = 0;
    std::array<bool, 256> m_local{};
    std::array<bool, 256> m_remote{};
};
