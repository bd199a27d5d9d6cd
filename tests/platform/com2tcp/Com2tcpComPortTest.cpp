// com2tcp --telnet against a server that agrees to RFC 2217, on a real pair: what the
// program on COM5 does to its line reaches the server as RFC 2217 commands.
#include "tests/platform/com2tcp/BridgedPair.h"
#include "tests/support/ByteExchange.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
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

TEST_P(Com2tcpComPort, AFloodOfPeerCommandsLeavesStandardErrorSmallAndDataFlowing)
{
    TempDir dir;
    const int log = ::open(dir.File("stderr").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(log, 0);
    BridgedPair pair;
    pair.Bridge().RedirectStderr(log);
    std::string error;
    ASSERT_TRUE(pair.Start({"--telnet"}, GetParam(), &error)) << error;
    const int peer = pair.Peer();
    EXPECT_EQ(ReadFor(peer, 3, IoTimeoutMs), (Bytes{IAC, WILL, COM_PORT}));
    ASSERT_TRUE(WriteAll(peer, {IAC, DO, COM_PORT}, IoTimeoutMs));
    ASSERT_TRUE(ReadUntil(peer, ComPort({5, 1}), IoTimeoutMs));

    // 200 000 commands, each changing what the last of its kind said: modem and line
    // states, suspend and resume, signatures, a speed the server keeps instead.
    Bytes flood;
    const auto add = [&flood](const Bytes& command) {
        flood.insert(flood.end(), command.begin(), command.end());
    };
    for (int i = 0; i < 200000; ++i) {
        const auto odd = static_cast<std::uint8_t>(i / 5 % 2);
        switch (i % 5) {
        case 0:
            add(ComPort({107, static_cast<std::uint8_t>(0x20 | odd << 4)}));
            break;
        case 1:
            add(ComPort({106, static_cast<std::uint8_t>(odd << 4)}));
            break;
        case 2:
            add(ComPort({static_cast<std::uint8_t>(108 + odd)}));
            break;
        case 3:
            add(ComPort({100, 's', static_cast<std::uint8_t>('0' + i % 10)}));
            break;
        default:
            add(ComPort({101, 0, 0, static_cast<std::uint8_t>(1 + odd), 0x2c}));
            break;
        }
    }
    ASSERT_TRUE(WriteAll(peer, flood, IoTimeoutMs));

    // The bridge still relays both ways, after every command was taken.
    ASSERT_TRUE(WriteAll(peer, {'u', 'p'}, IoTimeoutMs));
    const int com =
        ::open(pair.Bus().PortPath("COM5").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(com, 0);
    EXPECT_EQ(ReadFor(com, 2, IoTimeoutMs), (Bytes{'u', 'p'}));
    ASSERT_TRUE(WriteAll(com, {'o', 'k'}, IoTimeoutMs));
    EXPECT_TRUE(ReadUntil(peer, {'o', 'k'}, IoTimeoutMs));
    close(com);

    // A line per command would be megabytes; what is told stays within a few lines a
    // second per kind, and says what it left out.
    pair.ClosePeer();
    EXPECT_TRUE(pair.Bridge().WaitForLine("lost", IoTimeoutMs));
    struct stat st
    {
    };
    ASSERT_EQ(fstat(log, &st), 0);
    EXPECT_LT(st.st_size, 1 << 20);
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    ASSERT_EQ(pread(log, text.data(), text.size(), 0), st.st_size);
    close(log);
    for (const char* kind :
         {"modem state", "line state", "flow control", "peer signature", "peer answer"}) {
        EXPECT_NE(text.find(std::string(" more ") + kind + " lines left out"), std::string::npos)
            << kind << "\n"
            << text.substr(0, 2000);
    }
}

INSTANTIATE_TEST_SUITE_P(DirectAndRelayed, Com2tcpComPort, testing::Bool(),
                         [](const auto& info) { return info.param ? "direct" : "relayed"; });

} // namespace
