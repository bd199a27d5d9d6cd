// com2tcp --telnet against a server that agrees to RFC 2217, on a real pair: what the
// program on COM5 does to its line reaches the server as RFC 2217 commands.
#include "tests/platform/com2tcp/BridgedPair.h"
#include "tests/platform/com2tcp/ByteExchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int IoTimeoutMs = 60000;
using Bytes = std::vector<std::uint8_t>;
constexpr std::uint8_t IAC = 255, DO = 253, WILL = 251, SB = 250, SE = 240, COM_PORT = 44;

// Reads from fd until what came ends with tail (true) or the deadline passes.
bool ReadUntil(int fd, const Bytes& tail, int timeoutMs)
{
    return !ReadThrough(fd, tail, timeoutMs).empty();
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes ComPort(Bytes parameters)
{
    parameters.insert(parameters.begin(), {IAC, SB, COM_PORT});
    parameters.push_back(IAC);
    parameters.push_back(SE);
    return parameters;
}

// A server that agrees: the bridge sends the pair's settings, each change the program
// on COM5 makes, and a purge for each of its flushes; whether it relays COM5's end itself
// (true: the direct path) or through the pair daemon.
class Com2tcpComPort : public testing::TestWithParam<bool>
{
};

TEST_P(Com2tcpComPort, AnAgreeingPeerGetsSettingsChangesAndPurges)
{
    BridgedPair pair;
    std::string error;
    ASSERT_TRUE(pair.Start({"--telnet"}, GetParam(), &error)) << error;
    ChildProcess& bridge = pair.Bridge();
    const int peer = pair.Peer();
    EXPECT_EQ(ReadFor(peer, 3, IoTimeoutMs), (Bytes{IAC, WILL, COM_PORT}));
    ASSERT_TRUE(WriteAll(peer, {IAC, DO, COM_PORT}, IoTimeoutMs));
    // The pair starts at 38400 8N1 without flow control.
    EXPECT_TRUE(ReadUntil(peer, ComPort({5, 1}), IoTimeoutMs));
    EXPECT_TRUE(bridge.WaitForLine("rfc2217 state=settings line=38400%208N1", IoTimeoutMs));

    const int com =
        ::open(pair.Bus().PortPath("COM5").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(com, 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(com, &tio), 0);
    cfsetspeed(&tio, B9600);
    tio.c_cflag |= CRTSCTS;
    ASSERT_EQ(tcsetattr(com, TCSANOW, &tio), 0);
    EXPECT_TRUE(ReadUntil(peer, ComPort({1, 0, 0, 0x25, 0x80}) + ComPort({5, 3}), IoTimeoutMs));
    // Whoever started the bridge hears what the peer was asked to take.
    EXPECT_TRUE(
        bridge.WaitForLine("rfc2217 state=settings line=9600%208N1%20RTS/CTS", IoTimeoutMs));
    ASSERT_EQ(tcflush(com, TCOFLUSH), 0);
    EXPECT_TRUE(ReadUntil(peer, ComPort({12, 2}), IoTimeoutMs));
    ASSERT_EQ(tcflush(com, TCIFLUSH), 0);
    EXPECT_TRUE(ReadUntil(peer, ComPort({12, 1}), IoTimeoutMs));
    // Data still flows both ways, framed.
    ASSERT_TRUE(WriteAll(com, {'o', 0xFF, 'k'}, IoTimeoutMs));
    EXPECT_TRUE(ReadUntil(peer, {'o', IAC, IAC, 'k'}, IoTimeoutMs));
    ASSERT_TRUE(WriteAll(peer, {'u', IAC, IAC, 'p'}, IoTimeoutMs));
    EXPECT_EQ(ReadFor(com, 3, IoTimeoutMs), (Bytes{'u', 0xFF, 'p'}));
    close(com);
}

// A program that sets its speed and writes at once: the server takes the new speed before
// the bytes, as a device behind it would need. The line's change comes with no status
// from the kernel (the application's line discipline is its own), so it is found by
// comparing before the bytes go on.
TEST_P(Com2tcpComPort, ASpeedSetJustBeforeWritingReachesThePeerBeforeTheBytes)
{
    BridgedPair pair;
    std::string error;
    ASSERT_TRUE(pair.Start({"--telnet"}, GetParam(), &error)) << error;
    const int peer = pair.Peer();
    EXPECT_EQ(ReadFor(peer, 3, IoTimeoutMs), (Bytes{IAC, WILL, COM_PORT}));
    ASSERT_TRUE(WriteAll(peer, {IAC, DO, COM_PORT}, IoTimeoutMs));
    ASSERT_TRUE(ReadUntil(peer, ComPort({5, 1}), IoTimeoutMs));
    const int com =
        ::open(pair.Bus().PortPath("COM5").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(com, 0);
    const struct
    {
        speed_t speed;
        Bytes command;
    } speeds[] = {
        {B9600, ComPort({1, 0, 0, 0x25, 0x80})},  {B19200, ComPort({1, 0, 0, 0x4B, 0x00})},
        {B57600, ComPort({1, 0, 0, 0xE1, 0x00})}, {B115200, ComPort({1, 0, 1, 0xC2, 0x00})},
        {B4800, ComPort({1, 0, 0, 0x12, 0xC0})},
    };
    std::uint8_t mark = 'a';
    for (const auto& [speed, command] : speeds) {
        SCOPED_TRACE(static_cast<char>(mark));
        termios tio{};
        ASSERT_EQ(tcgetattr(com, &tio), 0);
        cfsetspeed(&tio, speed);
        ASSERT_EQ(tcsetattr(com, TCSANOW, &tio), 0);
        ASSERT_TRUE(WriteAll(com, {'<', mark, '>'}, IoTimeoutMs));
        const Bytes got = ReadThrough(peer, {'<', mark, '>'}, IoTimeoutMs);
        ASSERT_FALSE(got.empty()) << "the bytes never came";
        EXPECT_NE(std::search(got.begin(), got.end(), command.begin(), command.end()), got.end())
            << "the speed did not come before the bytes";
        ++mark;
    }
    close(com);
}

INSTANTIATE_TEST_SUITE_P(DirectAndRelayed, Com2tcpComPort, testing::Bool(),
                         [](const auto& info) { return info.param ? "direct" : "relayed"; });

} // namespace
