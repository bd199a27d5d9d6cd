// --telnet against peers that speak telnet: one of ours that negotiates, and pyserial's
// RFC 2217 server.
#include "tests/platform/com2tcp/TestPty.h"
#include "tests/support/ByteExchange.h"
#include "tests/support/Com2tcpRunner.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Connects the bridge in telnet mode to two kinds of server and checks that option negotiation
// stays out of the device's data. The first test plays the peer by hand, byte for byte, on a
// loopback socket; the second puts a pyserial server with its own pty behind the bridge and sends
// random data each way. Both wait for the bridge's connected line before they use the connection.
constexpr int IoTimeoutMs = 60000;
using Bytes = std::vector<std::uint8_t>;
constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr std::uint8_t BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, COM_PORT = 44;

TEST(Com2tcpTelnet, AnswersANegotiatingPeerAndKeepsDataApart)
{
    int port = 0;
    const int listener = ListenOnLoopback(port);
    ASSERT_GE(listener, 0);
    TestPty pty;
    ChildProcess bridge;
    ASSERT_TRUE(StartCom2tcp(bridge,
                             {"--telnet", pty.SlavePath(), "127.0.0.1", std::to_string(port)},
                             "connected peer="));
    // The bridge has already reported the connection, so it is waiting in the listener's queue.
    // The flags make the accepted socket non-blocking, not the listener.
    const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    ASSERT_GE(peer, 0);
    // The offer comes first and alone; the refusal of it is not answered.
    EXPECT_EQ(ReadFor(peer, 3, IoTimeoutMs), (Bytes{IAC, WILL, COM_PORT}));

    const Bytes greeting{IAC, DONT, COM_PORT, IAC, WILL, BINARY, IAC,   DO,   BINARY,
                         IAC, WILL, ECHO,     IAC, DO,   TTYPE,  IAC,   WILL, SGA,
                         IAC, SB,   TTYPE,    1,   IAC,  SE,     'h',   'i',  IAC,
                         IAC, IAC,  241,      '!', IAC,  WILL,   BINARY};
    ASSERT_TRUE(WriteAll(peer, greeting, IoTimeoutMs));
    // Five answers in the order of the requests. The DONT, the TTYPE subnegotiation, the lone
    // command 241 and the second WILL BINARY get none.
    const Bytes answers{IAC,  DO,  BINARY, IAC,   WILL, BINARY, IAC, DONT,
                        ECHO, IAC, WONT,   TTYPE, IAC,  DO,     SGA};
    EXPECT_EQ(ReadFor(peer, answers.size(), IoTimeoutMs), answers);
    // A leak from the subnegotiation would show as an extra 1 ahead of 'h'.
    EXPECT_EQ(ReadFor(pty.Master(), 4, IoTimeoutMs), (Bytes{'h', 'i', 0xFF, '!'}));

    // The repeated WILL BINARY got no answer: the next bytes are the device's, doubled.
    ASSERT_TRUE(WriteAll(pty.Master(), {'o', 0xFF, 'k'}, IoTimeoutMs));
    EXPECT_EQ(ReadFor(peer, 4, IoTimeoutMs), (Bytes{'o', IAC, IAC, 'k'}));
    close(peer);
    close(listener);
}

TEST(Com2tcpTelnet, BridgesToPyserialRfc2217Server)
{
    TestPty bridgeSide;
    TestPty serverSide;
    ChildProcess server;
    // PELRIN_SOURCE_DIR must be set: a std::string cannot be built from the null that getenv
    // returns otherwise.
    const std::string script =
        std::string(std::getenv("PELRIN_SOURCE_DIR")) + "/tests/platform/com2tcp/rfc2217_server.py";
    ASSERT_TRUE(server.Start({"/usr/bin/python3", script, serverSide.SlavePath()}));
    std::string line;
    ASSERT_TRUE(server.WaitForLine("listening on port", 30000, &line));
    ChildProcess bridge;
    ASSERT_TRUE(StartCom2tcp(
        bridge,
        {"--telnet", bridgeSide.SlavePath(), "127.0.0.1", std::to_string(PortFromLine(line))},
        "connected peer="));
    ASSERT_TRUE(server.WaitForLine("connected", 30000));

    const Bytes out = RandomBytes(256 * 1024, 7);
    // Written at one pty and read at the other. In 262144 random bytes about 1024 are 0xFF, so the
    // doubling and its removal are exercised as well.
    const Bytes there =
        Exchange(bridgeSide.Master(), serverSide.Master(), out, out.size(), IoTimeoutMs);
    EXPECT_EQ(there.size(), out.size());
    EXPECT_TRUE(there == out);
    const Bytes back = RandomBytes(256 * 1024, 8);
    const Bytes here =
        Exchange(serverSide.Master(), bridgeSide.Master(), back, back.size(), IoTimeoutMs);
    EXPECT_EQ(here.size(), back.size());
    EXPECT_TRUE(here == back);
}

} // namespace
