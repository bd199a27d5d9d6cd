// Server mode: com2tcp <device> <port> serves one client at a time.
#include "tests/platform/com2tcp/TestPty.h"
#include "tests/support/ByteExchange.h"
#include "tests/support/Com2tcpRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs the bridge as a TCP server on a pty and talks to it from loopback clients, once raw and
// once with telnet framing. The fixture starts the bridge on a port the kernel picks and reads
// that port from its listening line. Each test that connects waits for the accepted line before it
// moves bytes, then compares what arrives at the other end. Payloads either pass through one
// helper that doubles 0xFF in telnet mode, or do without that value.
constexpr int IoTimeoutMs = 60000;
using Bytes = std::vector<std::uint8_t>;

class Com2tcpServer : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        std::vector<std::string> args;
        if (Telnet()) {
            // These clients are raw peers: nothing may reach them but the device's bytes.
            args.insert(args.end(), {"--telnet", "--no-rfc2217"});
        }
        args.insert(args.end(), {m_pty.SlavePath(), "0"});
        std::string line;
        ASSERT_TRUE(StartCom2tcp(m_bridge, args, "listening port=", &line));
        m_port = PortFromLine(line);
        ASSERT_GT(m_port, 0) << line;
    }

    bool Telnet() const { return GetParam(); }

    // What the device side's bytes look like on the wire.
    Bytes OnWire(const Bytes& bytes) const
    {
        Bytes wire;
        for (const auto b : bytes) {
            wire.push_back(b);
            // In telnet mode {'p', 0xFF} becomes {'p', 0xFF, 0xFF}; in raw mode the bytes stay as
            // they are.
            if (Telnet() && b == 0xFF) {
                wire.push_back(0xFF);
            }
        }
        return wire;
    }

    // Declared before the bridge's ChildProcess, so the pty is destroyed after it.
    TestPty m_pty;
    ChildProcess m_bridge;
    int m_port = -1;
};

TEST_P(Com2tcpServer, CarriesBothDirections)
{
    const int client = ConnectLoopback(m_port);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(m_bridge.WaitForLine("accepted peer=127.0.0.1", 20000));
    const Bytes toDevice{'p', 'i', 'n', 'g', 0xFF, 0};
    ASSERT_TRUE(WriteAll(client, OnWire(toDevice), IoTimeoutMs));
    EXPECT_EQ(ReadFor(m_pty.Master(), toDevice.size(), IoTimeoutMs), toDevice);
    const Bytes fromDevice{0xFF, 'p', 'o', 'n', 'g', 0xFF};
    ASSERT_TRUE(WriteAll(m_pty.Master(), fromDevice, IoTimeoutMs));
    // Six bytes from the device with two 0xFF among them: eight on the telnet wire, six on the raw
    // one.
    EXPECT_EQ(ReadFor(client, OnWire(fromDevice).size(), IoTimeoutMs), OnWire(fromDevice));
    close(client);
}

TEST_P(Com2tcpServer, SecondClientIsServedWhenTheFirstLeaves)
{
    const int first = ConnectLoopback(m_port);
    ASSERT_GE(first, 0);
    ASSERT_TRUE(m_bridge.WaitForLine("accepted peer=", 20000));
    const int second = ConnectLoopback(m_port); // waits its turn, and is told of at once
    ASSERT_GE(second, 0);
    ASSERT_TRUE(m_bridge.WaitForLine("waiting peer=127.0.0.1", 20000));
    // The waiting client writes first on purpose: if the bridge read from it early, b1 would reach
    // the device ahead of a1.
    ASSERT_TRUE(WriteAll(second, {'b', '1'}, IoTimeoutMs));
    ASSERT_TRUE(WriteAll(first, {'a', '1'}, IoTimeoutMs));
    EXPECT_EQ(ReadFor(m_pty.Master(), 2, IoTimeoutMs), (Bytes{'a', '1'}));
    ASSERT_TRUE(WriteAll(m_pty.Master(), {'t', 'o', 'a'}, IoTimeoutMs));
    EXPECT_EQ(ReadFor(first, 3, IoTimeoutMs), (Bytes{'t', 'o', 'a'}));

    close(first);
    ASSERT_TRUE(m_bridge.WaitForLine("lost peer=", 20000));
    ASSERT_TRUE(m_bridge.WaitForLine("accepted peer=", 20000));
    // What the second client sent while it waited was kept for it.
    EXPECT_EQ(ReadFor(m_pty.Master(), 2, IoTimeoutMs), (Bytes{'b', '1'}));
    ASSERT_TRUE(WriteAll(m_pty.Master(), {'t', 'o', 'b'}, IoTimeoutMs));
    EXPECT_EQ(ReadFor(second, 3, IoTimeoutMs), (Bytes{'t', 'o', 'b'}));
    close(second);
}

// One direction stalled for good (nobody reads the device) must not stop the other.
TEST_P(Com2tcpServer, StalledDirectionDoesNotStopTheOther)
{
    const int client = ConnectLoopback(m_port);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(m_bridge.WaitForLine("accepted peer=", 20000));
    // With 0xFF replaced, payload and wire bytes are the same in both modes, so they can be
    // compared directly.
    auto withoutIac = [](Bytes bytes) {
        std::replace(bytes.begin(), bytes.end(), std::uint8_t{0xFF}, std::uint8_t{0x7F});
        return bytes;
    };
    const Bytes toDevice = withoutIac(RandomBytes(4 * 1024 * 1024, 1));
    const Bytes fromDevice = withoutIac(RandomBytes(1024 * 1024, 2));
    bool sentToDevice = false;
    bool sentFromDevice = false;
    // This write cannot finish until the device is read further down, so it needs its own thread
    // and twice the time. The flags are plain bools and may be read only after the join.
    std::thread clientWriter([&] { sentToDevice = WriteAll(client, toDevice, IoTimeoutMs * 2); });
    std::thread deviceWriter(
        [&] { sentFromDevice = WriteAll(m_pty.Master(), fromDevice, IoTimeoutMs); });
    // Far more than every buffer on the way is waiting for the device, unread.
    const Bytes received = ReadFor(client, fromDevice.size(), IoTimeoutMs);
    deviceWriter.join();
    EXPECT_TRUE(sentFromDevice);
    EXPECT_TRUE(received == fromDevice);
    // Reading comes before the join because it is what lets the client writer finish; the other
    // way round the test would wait for a write that is stuck.
    const Bytes delivered = ReadFor(m_pty.Master(), toDevice.size(), IoTimeoutMs * 2);
    clientWriter.join();
    EXPECT_TRUE(sentToDevice);
    EXPECT_EQ(delivered.size(), toDevice.size());
    EXPECT_TRUE(delivered == toDevice);
    close(client);
}

TEST_P(Com2tcpServer, SigtermEndsItWithinASecond)
{
    const int client = ConnectLoopback(m_port);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(m_bridge.WaitForLine("accepted peer=", 20000));
    const int status = m_bridge.Stop(SIGTERM, 1000);
    // Death by the signal itself would fail here: the bridge has to catch SIGTERM and exit with 0.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The connection went with it.
    EXPECT_TRUE(ReadFor(client, 1, IoTimeoutMs).empty());
    close(client);
}

TEST_P(Com2tcpServer, SigintWhileListeningEndsIt)
{
    const int status = m_bridge.Stop(SIGINT, 1000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(RawAndTelnet, Com2tcpServer, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "telnet" : "raw";
                         });

} // namespace
