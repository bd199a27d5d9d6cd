#pragma once

#include "core/MonotonicClock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The kinds of line a peer can make the bridge write: its connections (a server's
// clients) and what its RFC 2217 commands and answers change.
enum class PeerLine : std::uint8_t
{
    Connection,
    LineSettings,
    Signature,
    Answer,
    LineState,
    ModemState,
    FlowControl,
};

// The bridge's standard error for what a peer can make it write. A peer that repeats
// commands (or connects and hangs up in a loop) must not fill the journal: each kind gets
// at most LinesPerSecond lines a second; those left out are counted and told in one line,
// before the next line of their kind or at Flush().
class PeerLog
{
public:
    static constexpr unsigned LinesPerSecond = 10;

    using Sink = void (*)(const std::string& text);

    // The lines go to sink (LinkReport::Tell: standard error).
    explicit PeerLog(Sink sink) : m_sink(sink) {}

    // Writes text, or counts it when its kind has had its lines in the second it is in.
    void Tell(PeerLine kind, const std::string& text, std::int64_t nowMs = MonotonicMs());
    // Tells what was left out of the RFC 2217 kinds (at the end of a connection).
    void FlushCommands();
    // Tells what was left out of every kind (at the bridge's end).
    void FlushAll();

private:
    struct Budget
    {
        std::int64_t secondStartMs = 0;
        unsigned told = 0;
        std::uint64_t leftOut = 0;
    };

    static constexpr std::size_t Kinds = static_cast<std::size_t>(PeerLine::FlowControl) + 1;

    void Flush(PeerLine kind);

    Sink m_sink;
    std::array<Budget, Kinds> m_budgets{};
};
