/*
 * Sets up a com2tcp bridge on the CON5 end of a port pair while the test holds the TCP socket at
 * the far side. The pair and the listener must exist before a bridge starts, because the bridge
 * connects as a client and its start waits for that connection. Setup stops at the first failure
 * and leaves the reason in error.
 */
#include "tests/platform/com2tcp/BridgedPair.h"

#include "tests/support/ByteExchange.h"
#include "tests/support/Com2tcpRunner.h"

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int ConnectTimeoutMs = 60000;

} // namespace

bool StartPairBridge(ChildProcess& bridge, const TestPairBus& bus, int port,
                     const std::vector<std::string>& options, bool direct, std::string* error)
{
    std::vector<std::string> args = options;
    if (!direct) {
        args.push_back("--no-direct");
    }
    args.insert(args.end(), {bus.PortPath("CON5"), "127.0.0.1", std::to_string(port)});
    std::string open;
    if (!StartCom2tcp(bridge, args, "open device=", &open)) {
        *error = "com2tcp did not open CON5";
        return false;
    }
    // The path is read from the line that reports the open device, so a bridge on the wrong one
    // fails before any data flows.
    if (open.find(direct ? "path=direct" : "path=device") == std::string::npos) {
        *error = "the bridge took the other path: " + open;
        return false;
    }
    if (!bridge.WaitForLine("connected peer=", ConnectTimeoutMs)) {
        *error = "the bridge did not connect";
        return false;
    }
    return true;
}

BridgedPair::~BridgedPair()
{
    ClosePeer();
    if (m_listener >= 0) {
        close(m_listener);
    }
}

bool BridgedPair::StartPair(std::string* error)
{
    if (!m_bus.StartWithPair("COM5", "CON5", error)) {
        return false;
    }
    m_listener = ListenOnLoopback(m_port);
    if (m_listener < 0) {
        *error = "no listener on 127.0.0.1";
        return false;
    }
    return true;
}

bool BridgedPair::StartBridge(ChildProcess& bridge, const std::vector<std::string>& options,
                              bool direct, std::string* error)
{
    if (!StartPairBridge(bridge, m_bus, m_port, options, direct, error)) {
        return false;
    }
    ClosePeer();
    // The kernel completes the handshake from the listen queue, so the bridge can report its
    // connection before this accept.
    m_peer = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (m_peer < 0) {
        *error = "no connection to accept";
        return false;
    }
    return true;
}

bool BridgedPair::Start(const std::vector<std::string>& options, bool direct, std::string* error)
{
    return StartPair(error) && StartBridge(m_bridge, options, direct, error);
}

void BridgedPair::ClosePeer()
{
    if (m_peer >= 0) {
        close(m_peer);
        // With -1 the destructor can call this again without closing a number that may since
        // belong to another descriptor.
        m_peer = -1;
    }
}
