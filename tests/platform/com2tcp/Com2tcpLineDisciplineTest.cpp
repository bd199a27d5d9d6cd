// The application's own line discipline on a bridged pair acts as on a plain pty: what
// the peer sends is translated, edited into lines, echoed and obeyed as flow control
// by the kernel as the application's termios ask, on either path and with or without
// telnet, and those termios stay exactly what the application set.
#include "tests/platform/com2tcp/BridgedPair.h"
#include "tests/support/ByteExchange.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <tuple>
#include <unistd.h>

namespace {

constexpr int IoTimeoutMs = 60000;
using Bytes = std::vector<std::uint8_t>;

Bytes Text(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

bool ReadUntil(int fd, const Bytes& tail)
{
    return !ReadThrough(fd, tail, IoTimeoutMs).empty();
}

// One read as the application makes it, once the port is readable; what it returned.
Bytes ReadOnce(int fd)
{
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, IoTimeoutMs) != 1) {
        return {};
    }
    std::uint8_t buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    return n > 0 ? Bytes(buffer, buffer + n) : Bytes{};
}

bool Writable(int fd, int timeoutMs)
{
    pollfd pfd{fd, POLLOUT, 0};
    return poll(&pfd, 1, timeoutMs) == 1 && (pfd.revents & POLLOUT);
}

// COM5 with its line raw except for flags, as set by the application, which also clears
// EXTPROC (which would leave its line discipline to the master) should it find it set.
int OpenWith(const std::string& path, tcflag_t iflag, tcflag_t lflag, termios* set)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || tcgetattr(fd, set) != 0) {
        return -1;
    }
    cfmakeraw(set);
    set->c_iflag |= iflag;
    set->c_lflag = (set->c_lflag & ~EXTPROC) | lflag;
    return tcsetattr(fd, TCSANOW, set) == 0 ? fd : -1;
}

// direct: the bridge relays COM5's master itself; telnet: with --telnet (the peer never
// answers the offer, so the data is plain but for IAC doubling).
class Com2tcpLineDiscipline : public testing::TestWithParam<std::tuple<bool, bool>>
{
protected:
    void SetUp() override
    {
        const auto [direct, telnet] = GetParam();
        std::string error;
        ASSERT_TRUE(
            m_pair.Start(telnet ? std::vector<std::string>{"--telnet"} : std::vector<std::string>{},
                         direct, &error))
            << error;
    }

    std::string Com5() const { return m_pair.Bus().PortPath("COM5"); }

    BridgedPair m_pair;
};

TEST_P(Com2tcpLineDiscipline, ACanonicalEchoingPortGetsTheLineTranslatedWhenItEnds)
{
    termios set{};
    const int com = OpenWith(Com5(), ICRNL, ICANON | ECHO, &set);
    ASSERT_GE(com, 0);
    const int peer = m_pair.Peer();
    ASSERT_TRUE(WriteAll(peer, Text("AT"), IoTimeoutMs));
    // The echo says the line discipline has the bytes; the line has not ended yet.
    ASSERT_TRUE(ReadUntil(peer, Text("AT"))) << "no echo";
    std::uint8_t byte = 0;
    EXPECT_EQ(read(com, &byte, 1), -1) << "a canonical read returned before the line ended";
    EXPECT_EQ(errno, EAGAIN);
    ASSERT_TRUE(WriteAll(peer, Text("\r"), IoTimeoutMs));
    EXPECT_EQ(ReadOnce(com), Text("AT\n"));
    // The relay read the echo and followed the line meanwhile; it changed nothing.
    termios now{};
    ASSERT_EQ(tcgetattr(com, &now), 0);
    EXPECT_EQ(now.c_lflag, set.c_lflag);
    EXPECT_EQ(now.c_iflag, set.c_iflag);
    close(com);
}

TEST_P(Com2tcpLineDiscipline, XoffFromThePeerStopsTheApplicationsOutputUntilXon)
{
    termios set{};
    const int com = OpenWith(Com5(), IXON, 0, &set);
    ASSERT_GE(com, 0);
    const int peer = m_pair.Peer();
    ASSERT_TRUE(WriteAll(peer, Text("\x13ping"), IoTimeoutMs));
    EXPECT_EQ(ReadFor(com, 4, IoTimeoutMs), Text("ping")); // XOFF taken, not read
    // The line discipline took XOFF before it passed "ping" on: output is stopped now.
    EXPECT_FALSE(Writable(com, 0));
    EXPECT_EQ(write(com, "held", 4), -1);
    EXPECT_EQ(errno, EAGAIN);
    ASSERT_TRUE(WriteAll(peer, Text("\x11"), IoTimeoutMs));
    ASSERT_TRUE(Writable(com, IoTimeoutMs)) << "XON did not restart the output";
    ASSERT_EQ(write(com, "go", 2), 2);
    EXPECT_TRUE(ReadUntil(peer, Text("go")));
    close(com);
}

INSTANTIATE_TEST_SUITE_P(Paths, Com2tcpLineDiscipline,
                         testing::Combine(testing::Bool(), testing::Bool()), [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "direct" : "relayed") +
                                    (std::get<1>(info.param) ? "_telnet" : "_raw");
                         });

} // namespace
