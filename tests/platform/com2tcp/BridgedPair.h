#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/TestPairBus.h"

#include <string>
#include <vector>

// Starts com2tcp with options before the device (--telnet, say) on the bus's CON5 as a
// client of 127.0.0.1:port and waits until it has connected; direct: the path it must say
// it took.
[[nodiscard]] bool StartPairBridge(ChildProcess& bridge, const TestPairBus& bus, int port,
                                   const std::vector<std::string>& options, bool direct,
                                   std::string* error);

// COM5/CON5 under a pair daemon of the test's own and com2tcp on CON5, a client of a
// listener on 127.0.0.1 that the test holds: the test is the bridge's TCP peer.
class BridgedPair
{
public:
    BridgedPair() = default;
    ~BridgedPair();
    BridgedPair(const BridgedPair&) = delete;
    BridgedPair& operator=(const BridgedPair&) = delete;

    // Starts the daemon with the pair and the listener.
    [[nodiscard]] bool StartPair(std::string* error);
    // Starts a bridge (StartPairBridge) and accepts its connection as Peer(). A bridge of
    // the test's own for a test that starts a second one.
    [[nodiscard]] bool StartBridge(ChildProcess& bridge, const std::vector<std::string>& options,
                                   bool direct, std::string* error);
    // Both at once, the bridge being Bridge().
    [[nodiscard]] bool Start(const std::vector<std::string>& options, bool direct,
                             std::string* error);

    const TestPairBus& Bus() const { return m_bus; }
    ChildProcess& Bridge() { return m_bridge; }
    // The test's end of the bridge's latest connection (non-blocking).
    int Peer() const { return m_peer; }
    // Closes the peer's end, as a server that hangs up.
    void ClosePeer();

private:
    TestPairBus m_bus;
    ChildProcess m_bridge;
    int m_listener = -1;
    int m_port = 0;
    int m_peer = -1;
};
