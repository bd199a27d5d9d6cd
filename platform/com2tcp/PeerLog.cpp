/*
 * Limits how many lines a peer can cause, with a separate budget for each kind. Tell() passes a
 * line to the sink or counts it in leftOut; Flush() turns that count into one summary line and
 * clears it. The summary goes straight to the sink, so it uses up none of the budget.
 */
#include "platform/com2tcp/PeerLog.h"

namespace {

constexpr std::int64_t SecondMs = 1000;

const char* KindName(PeerLine kind)
{
    switch (kind) {
    case PeerLine::Connection:
        return "connection";
    case PeerLine::LineSettings:
        return "line settings";
    case PeerLine::Signature:
        return "peer signature";
    case PeerLine::Answer:
        return "peer answer";
    case PeerLine::LineState:
        return "line state";
    case PeerLine::ModemState:
        return "modem state";
    case PeerLine::FlowControl:
        return "flow control";
    }
    return "peer";
}

} // namespace

void PeerLog::Tell(PeerLine kind, const std::string& text, std::int64_t nowMs)
{
    Budget& budget = m_budgets[static_cast<std::size_t>(kind)];
    // The second starts at a line of this kind, not on a clock tick. With 13 lines from 5000 to
    // 5500 ms, ten are written and three counted; a line at 6000 ms first brings out "3 more ...",
    // then opens a new second.
    if (budget.told == 0 || nowMs - budget.secondStartMs >= SecondMs) {
        Flush(kind);
        budget.secondStartMs = nowMs;
        budget.told = 0;
    }
    if (budget.told >= LinesPerSecond) {
        ++budget.leftOut;
        return;
    }
    ++budget.told;
    m_sink(text);
}

void PeerLog::FlushCommands()
{
    for (std::size_t kind = 0; kind < Kinds; ++kind) {
        if (static_cast<PeerLine>(kind) != PeerLine::Connection) {
            Flush(static_cast<PeerLine>(kind));
        }
    }
}

void PeerLog::FlushAll()
{
    for (std::size_t kind = 0; kind < Kinds; ++kind) {
        Flush(static_cast<PeerLine>(kind));
    }
}

// Leaves told and secondStartMs alone, so flushing in mid-second grants no extra lines.
void PeerLog::Flush(PeerLine kind)
{
    Budget& budget = m_budgets[static_cast<std::size_t>(kind)];
    if (budget.leftOut > 0) {
        m_sink(std::to_string(budget.leftOut) + " more " + KindName(kind) +
               " lines left out (at most " + std::to_string(LinesPerSecond) + " a second)");
        budget.leftOut = 0;
    }
}
