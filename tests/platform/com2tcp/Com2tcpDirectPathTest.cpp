// The direct path: com2tcp on CON5 takes COM5's pty master from the pair daemon and
// relays it to TCP itself; the daemon relays again once the bridge ends or dies.
#include "tests/platform/com2tcp/BridgedPair.h"
#include "tests/support/ByteExchange.h"
#include "tests/support/EchoServer.h"
#include "tests/support/TestPairBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int IoTimeoutMs = 60000;
using Bytes = std::vector<std::uint8_t>;

int OpenEnd(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    if (fd >= 0 && tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        (void)tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

// Reads until what came ends as data does; empty when the deadline passes first.
Bytes ReadThroughEnd(int fd, const Bytes& data)
{
    const std::size_t tail = 256;
    Bytes got;
    while (got.size() < tail ||
           !std::equal(data.end() - tail, data.end(), got.end() - static_cast<long>(tail))) {
        const Bytes more = ReadFor(fd, 1, IoTimeoutMs);
        if (more.empty() || got.size() + more.size() > data.size()) {
            return {};
        }
        got.insert(got.end(), more.begin(), more.end());
    }
    return got;
}

bool Readable(int fd)
{
    std::uint8_t byte = 0;
    return read(fd, &byte, 1) == 1 || errno != EAGAIN;
}

class Com2tcpPath : public testing::TestWithParam<bool>
{
};

TEST_P(Com2tcpPath, AMebibyteEachWayAtOnceArrivesByteExact)
{
    TestPairBus bus;
    std::string error;
    ASSERT_TRUE(bus.StartWithPair("COM5", "CON5", &error)) << error;
    EchoServer echo;
    ChildProcess bridge;
    ASSERT_TRUE(StartPairBridge(bridge, bus, echo.Port(), {}, GetParam(), &error)) << error;
    const int application = OpenEnd(bus.PortPath("COM5"));
    ASSERT_GE(application, 0);
    const Bytes bytes = RandomBytes(1024 * 1024, 18);
    const Bytes back = Exchange(application, bytes, bytes.size(), IoTimeoutMs);
    ASSERT_EQ(back.size(), bytes.size());
    EXPECT_TRUE(back == bytes) << "bytes differ or are reordered";
    close(application);
}

INSTANTIATE_TEST_SUITE_P(DirectAndRelayed, Com2tcpPath, testing::Bool(),
                         [](const auto& info) { return info.param ? "direct" : "relayed"; });

// Serial programs open and close their port again and again; the bridge holding it stays,
// and what the peer sent while the port was closed waits for the next opener.
TEST(Com2tcpDirectPath, AnApplicationThatClosesAndReopensItsPortKeepsItsBridge)
{
    BridgedPair pair;
    std::string error;
    ASSERT_TRUE(pair.Start({}, true, &error)) << error;
    const int peer = pair.Peer();
    for (std::uint32_t round = 0; round < 3; ++round) {
        const int application = OpenEnd(pair.Bus().PortPath("COM5"));
        ASSERT_GE(application, 0);
        if (round > 0) {
            EXPECT_EQ(ReadFor(application, 2, IoTimeoutMs),
                      (Bytes{'w', static_cast<std::uint8_t>('0' + round - 1)}));
        }
        const Bytes out = RandomBytes(20000, round);
        ASSERT_TRUE(WriteAll(application, out, IoTimeoutMs));
        EXPECT_EQ(ReadFor(peer, out.size(), IoTimeoutMs), out) << "round " << round;
        close(application);
        // Sent while nobody has the port open.
        ASSERT_TRUE(WriteAll(peer, {'w', static_cast<std::uint8_t>('0' + round)}, IoTimeoutMs));
        ASSERT_TRUE(pair.Bridge().Running())
            << "the bridge ended when the application closed its port";
    }
}

// What the killed bridge had read and not sent is gone with it; everything the
// application wrote after that comes through the next bridge, in order.
TEST(Com2tcpDirectPath, AfterABridgeIsKilledTheNextOneGetsTheApplicationsLaterBytes)
{
    BridgedPair pair;
    std::string error;
    ASSERT_TRUE(pair.StartPair(&error)) << error;
    const int application = OpenEnd(pair.Bus().PortPath("COM5"));
    ASSERT_GE(application, 0);
    const Bytes data = RandomBytes(4 * 1024 * 1024, 7);
    std::atomic<bool> written{false};
    // Joined however the test ends.
    std::jthread writer([&] { written = WriteAll(application, data, IoTimeoutMs); });

    ChildProcess first;
    ASSERT_TRUE(pair.StartBridge(first, {}, true, &error)) << error;
    const int firstPeer = pair.Peer();
    Bytes before = ReadFor(firstPeer, 512 * 1024, IoTimeoutMs);
    ASSERT_GE(before.size(), 512u * 1024);
    first.Stop(SIGKILL);
    // What it sent before it died still arrives, then the end of the connection.
    const Bytes rest = ReadFor(firstPeer, data.size(), IoTimeoutMs);
    before.insert(before.end(), rest.begin(), rest.end());
    ASSERT_TRUE(std::equal(before.begin(), before.end(), data.begin()));

    ChildProcess second;
    ASSERT_TRUE(pair.StartBridge(second, {}, true, &error)) << error;
    const int secondPeer = pair.Peer();
    // The next bridge starts where the first one's reading ended: at most its ring
    // (64 KiB) lies between.
    const std::size_t lostAtMost = 64 * 1024;
    const Bytes after = ReadThroughEnd(secondPeer, data);
    writer.join();
    ASSERT_TRUE(written);
    ASSERT_GE(after.size(), data.size() - before.size() - lostAtMost);
    ASSERT_LE(after.size(), data.size() - before.size());
    EXPECT_TRUE(
        std::equal(after.begin(), after.end(), data.end() - static_cast<long>(after.size())))
        << "the second bridge's bytes are not the end of what the application wrote";
    close(application);
}

// A second program that opens CON5 while the bridge holds the direct path opens it but
// exchanges nothing: it reads none of the application's bytes, and what it writes waits
// in the pair until the bridge ends, then reaches the application.
TEST(Com2tcpDirectPath, ASecondOpenerOfTheHeldEndWaitsForTheBridgeToEnd)
{
    BridgedPair pair;
    std::string error;
    ASSERT_TRUE(pair.Start({}, true, &error)) << error;
    const int peer = pair.Peer();
    const int application = OpenEnd(pair.Bus().PortPath("COM5"));
    ASSERT_GE(application, 0);
    const int second = OpenEnd(pair.Bus().PortPath("CON5"));
    ASSERT_GE(second, 0);

    ASSERT_TRUE(WriteAll(second, {'x', 'y'}, IoTimeoutMs));
    ASSERT_TRUE(WriteAll(application, {'a', 'b', 'c'}, IoTimeoutMs));
    EXPECT_EQ(ReadFor(peer, 3, IoTimeoutMs), (Bytes{'a', 'b', 'c'}));
    EXPECT_FALSE(Readable(second)) << "the second opener read the application's bytes";
    ASSERT_TRUE(WriteAll(peer, {'1', '2'}, IoTimeoutMs));
    EXPECT_EQ(ReadFor(application, 2, IoTimeoutMs), (Bytes{'1', '2'}));

    ASSERT_EQ(pair.Bridge().Stop(SIGTERM), 0);
    EXPECT_EQ(ReadFor(application, 2, IoTimeoutMs), (Bytes{'x', 'y'}));
    ASSERT_TRUE(WriteAll(application, {'d'}, IoTimeoutMs));
    EXPECT_EQ(ReadFor(second, 1, IoTimeoutMs), (Bytes{'d'}));
    close(second);
    close(application);
}

} // namespace
