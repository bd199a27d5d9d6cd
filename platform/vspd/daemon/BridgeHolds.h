#pragma once

#include "core/PollLoop.h"
#include "core/UniqueFd.h"

#include <cstdint>
#include <map>
#include <poll.h>
#include <string>

namespace vspd {

class PairBus;

// The direct path's side in the daemon: serves a bridge's "take" on the control socket
// and keeps its connection as the hold (the messages: protocols/pair/HoldProtocol.h). The
// connection's end, however the bridge ends (SIGKILL included), gives the pair back to the
// daemon's relay, with what a bridge that ends cleanly sent back first.
class BridgeHolds
{
public:
    BridgeHolds(PollLoop& loop, PairBus& bus) : m_loop(loop), m_bus(bus) {}
    ~BridgeHolds() { Close(); }
    BridgeHolds(const BridgeHolds&) = delete;
    BridgeHolds& operator=(const BridgeHolds&) = delete;

    // Serves "take <peerName>" on connection (watched on the loop from here, replacing
    // any watch it had): keeps it as the hold, or answers why the pair cannot be handed
    // over and hangs up.
    void Take(UniqueFd connection, const std::string& peerName);

    // The pair of peerName is gone: its bridge is told by the end of the connection.
    void End(const std::string& peerName);

    // Ends every hold (the daemon stops; the pairs close with it).
    void Close();

private:
    struct Hold
    {
        UniqueFd connection;
        std::string peer;   // empty for a refusal, which only answers
        std::string output; // the handed-over bytes: toward the bridge, then the application
        std::size_t towardBridge = 0; // how many of output's bytes are toward the bridge
        std::size_t sent = 0;
        std::string input; // the bridge's "back" message
        bool ended = false;
    };

    void Serve(std::uint64_t id, short revents);
    // Ends the hold when it is over, else tells the loop what it waits for.
    void Settle(std::map<std::uint64_t, Hold>::iterator it);
    void Flush(Hold& hold);
    // Gives the pair back with what the bridge returned and what it never received.
    void Finish(Hold& hold);

    PollLoop& m_loop;
    PairBus& m_bus;
    // By a number never reused, so a late event finds its own hold.
    std::map<std::uint64_t, Hold> m_holds;
    std::uint64_t m_nextHold = 1;
};

} // namespace vspd
