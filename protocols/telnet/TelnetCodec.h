#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class ByteRing;
struct IacRuns;

// Takes the sub-negotiations of the options a codec is told to accept (IAC SB option
// parameters IAC SE, with IAC IAC already undone), and may answer into replies (null
// when the connection is gone). An answer is at most TelnetCodec::MaxAnswerSize bytes.
class TelnetSubnegotiationHandler
{
public:
    virtual void Subnegotiation(std::uint8_t option, std::span<const std::uint8_t> parameters,
                                ByteRing* replies) = 0;

protected:
    ~TelnetSubnegotiationHandler() = default;
};

// The telnet framing of one connection (RFC 854/855) as the bridge speaks it.
//
// Towards the network every 0xFF data byte is doubled. From the network, IAC IAC becomes
// one 0xFF, commands are removed, sub-negotiations are parsed (those of options we have
// on go to the handler, the rest are skipped), and option requests are answered.
// Negotiation follows the RFC 1143 Q method: the one request we start is an offer of our
// own side of an option (Offer(), WANTYES until the peer answers; the answer itself is
// never answered), and we never change our mind, so otherwise only NO and YES occur and a
// request that would not change an option's state is never answered. That keeps two
// peers, or an echoing one, from looping. BINARY and SUPPRESS-GO-AHEAD are accepted in
// both directions, the options of AcceptLocal() on our side and of AcceptRemote() on the
// peer's, every other option is refused. Data passes as in binary mode whatever was agreed: a
// serial line carries bytes, so CR NUL is never rewritten.
class TelnetCodec
{
public:
    static constexpr std::uint8_t Iac = 255;
    static constexpr std::uint8_t Dont = 254;
    static constexpr std::uint8_t Do = 253;
    static constexpr std::uint8_t Wont = 252;
    static constexpr std::uint8_t Will = 251;
    static constexpr std::uint8_t Sb = 250;
    static constexpr std::uint8_t Se = 240;
    static constexpr std::uint8_t OptionBinary = 0;
    static constexpr std::uint8_t OptionSuppressGoAhead = 3;
    static constexpr std::uint8_t OptionComPort = 44; // RFC 2217
    // A reply to a request is one IAC verb option triple.
    static constexpr std::size_t ReplySize = 3;
    // Room a sub-negotiation's answer may take; a longer sub-negotiation (its option and
    // parameters) is skipped whole, however long it runs.
    static constexpr std::size_t MaxAnswerSize = 64;
    static constexpr std::size_t MaxSubnegotiation = 64;

    // The data is copied with the fastest loops this CPU runs (IacRuns.h), or with runs.
    TelnetCodec();
    explicit TelnetCodec(const IacRuns& runs);

    // Lets the peer turn on our side of option (answered with WILL), and sends that
    // option's sub-negotiations to handler (which must outlive the codec). Kept by Reset().
    void AcceptLocal(std::uint8_t option, TelnetSubnegotiationHandler* handler);

    // Lets the peer turn on its side of option (answered with DO), and sends that
    // option's sub-negotiations to handler (which must outlive the codec). Kept by Reset().
    void AcceptRemote(std::uint8_t option, TelnetSubnegotiationHandler* handler);

    // Appends IAC WILL option to out (false when it does not fit) and waits for the
    // peer's DO or DONT, which are taken as the answer and not answered.
    [[nodiscard]] bool Offer(std::uint8_t option, ByteRing& out);

    // Back to the start of a connection: no options on or offered, no command half read.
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
    void CollectSub(const std::uint8_t* bytes, std::size_t size);
    void EndSub(ByteRing* replies);

    const IacRuns* m_runs;
    State m_state = State::Data;
    std::uint8_t m_verb = 0;
    std::array<bool, 256> m_local{};
    std::array<bool, 256> m_remote{};
    std::array<bool, 256> m_offered{}; // our WILL is out, its answer not in (WANTYES)
    std::array<TelnetSubnegotiationHandler*, 256> m_handlers{};       // non-null: accepted locally
    std::array<TelnetSubnegotiationHandler*, 256> m_remoteHandlers{}; // accepted for the peer
    std::array<std::uint8_t, MaxSubnegotiation> m_sub{};
    std::size_t m_subSize = 0;
    bool m_subTooLong = false;
};
