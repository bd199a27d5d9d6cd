// Client mode: com2tcp <device> <host> <port> against echo peers on loopback.
#include "tests/platform/com2tcp/TestPty.h"
#include "tests/support/ByteExchange.h"
#include "tests/support/Com2tcpRunner.h"
#include "tests/support/EchoServer.h"
#include "tests/support/HeldPort.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int IoTimeoutMs = 60000;

// How the bridge speaks: raw, telnet offering RFC 2217 (the echo peer sends the offer
// back, which must not loop or reach the device), or telnet without the offer.
enum class Mode
{
    Raw,
    Telnet,
    TelnetNoRfc2217,
};

std::vector<std::string> ClientArgs(Mode mode, const std::string& device, int port)
{
    std::vector<std::string> args;
    if (mode != Mode::Raw) {
        args.emplace_back("--telnet");
    }
    if (mode == Mode::TelnetNoRfc2217) {
        args.emplace_back("--no-rfc2217");
    }
    args.insert(args.end(), {device, "127.0.0.1", std::to_string(port)});
    return args;
}

class Com2tcpClient : public testing::TestWithParam<Mode>
{
};

TEST_P(Com2tcpClient, EchoesThroughASymlinkedDevice)
{
    TestPty pty;
    TempDir dir;
    ASSERT_EQ(symlink(pty.SlavePath().c_str(), dir.File("CON5").c_str()), 0);
    EchoServer echo;
    ChildProcess bridge;
    ASSERT_TRUE(StartCom2tcp(bridge, ClientArgs(GetParam(), dir.File("CON5"), echo.Port()),
                             "connected peer="));
    // Bytes a terminal would act on: CR, LF, ^C, ^S, ^Q, DEL, 0xFF, NUL.
    const std::vector<std::uint8_t> bytes{'\r', '\n', 3, 19, 17, 127, 0xFF, 0, 0xFF, 0xFF, 'A'};
    EXPECT_EQ(Exchange(pty.Master(), bytes, bytes.size(), IoTimeoutMs), bytes);
}

// The load that deadlocks a socat bridge for good: both directions full at once, far
// beyond every buffer on the way.
TEST_P(Com2tcpClient, FullDuplexTwentyMegabytesArriveIntact)
{
    TestPty pty;
    EchoServer echo;
    ChildProcess bridge;
    ASSERT_TRUE(StartCom2tcp(bridge, ClientArgs(GetParam(), pty.SlavePath(), echo.Port()),
                             "connected peer="));
    const auto bytes = RandomBytes(20 * 1024 * 1024, 20);
    const auto back = Exchange(pty.Master(), bytes, bytes.size(), 240000);
    ASSERT_EQ(back.size(), bytes.size());
    EXPECT_TRUE(back == bytes) << "bytes differ or are reordered";
    EXPECT_EQ(echo.Connections(), 1);
}

std::string ModeName(const testing::TestParamInfo<Mode>& info)
{
    static const char* const SettingNames[] = {"raw", "telnet", "telnet_no_rfc2217"};
    return SettingNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(RawAndTelnet, Com2tcpClient,
                         testing::Values(Mode::Raw, Mode::Telnet, Mode::TelnetNoRfc2217), ModeName);

// A peer nobody here wrote (socat echoing through a pipe) goes away and comes back on
// the same port: the bridge reconnects, the device stays open, and no descriptor leaks.
TEST(Com2tcpClientReconnect, PeerKilledAndRestarted)
{
    const HeldTcpPort held;
    const int port = held.Port();
    const std::vector<std::string> socat{
        "/usr/bin/socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
        "PIPE"};
    TestPty pty;
    ChildProcess bridge;
    ASSERT_TRUE(bridge.Start(
        {BuiltProgram("com2tcp"), "--telnet", pty.SlavePath(), "127.0.0.1", std::to_string(port)}));
    int descriptors = -1;
    for (int round = 0; round < 3; ++round) {
        ChildProcess peer;
        ASSERT_TRUE(peer.Start(socat));
        ASSERT_TRUE(bridge.WaitForLine("connected peer=", 20000)) << "round " << round;
        const auto bytes = RandomBytes(100000, static_cast<std::uint32_t>(round));
        EXPECT_EQ(Exchange(pty.Master(), bytes, bytes.size(), IoTimeoutMs), bytes);
        if (round == 0) {
            descriptors = OpenDescriptors(bridge.Pid());
        } else {
            EXPECT_EQ(OpenDescriptors(bridge.Pid()), descriptors) << "round " << round;
        }
        peer.Stop(SIGKILL);
        ASSERT_TRUE(bridge.WaitForLine("lost peer=", 20000));
    }
    // While it waits for the peer, SIGTERM still ends it at once.
    const int status = bridge.Stop(SIGTERM, 1000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Com2tcpClientReconnect, DeviceStaysOpenWhileThePeerIsDown)
{
    // Bytes written while no peer listens wait in the device and arrive once it is up.
    const HeldTcpPort held;
    const int port = held.Port();
    TestPty pty;
    ChildProcess bridge;
    ASSERT_TRUE(
        StartCom2tcp(bridge, {pty.SlavePath(), "127.0.0.1", std::to_string(port)}, "open device="));
    const std::vector<std::uint8_t> early{'e', 'a', 'r', 'l', 'y'};
    ASSERT_TRUE(WriteAll(pty.Master(), early, IoTimeoutMs));
    ChildProcess peer;
    ASSERT_TRUE(
        peer.Start({"/usr/bin/socat",
                    "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr", "PIPE"}));
    ASSERT_TRUE(bridge.WaitForLine("connected peer=", 20000));
    EXPECT_EQ(ReadFor(pty.Master(), early.size(), IoTimeoutMs), early);
}

TEST(Com2tcpClientDevice, HangupOfTheDeviceEndsTheBridgeWithAnError)
{
    EchoServer echo;
    auto pty = std::make_unique<TestPty>();
    ChildProcess bridge;
    ASSERT_TRUE(StartCom2tcp(bridge, ClientArgs(Mode::Telnet, pty->SlavePath(), echo.Port()),
                             "connected peer="));
    pty->CloseMaster();
    EXPECT_EQ(ExitCode(bridge, 10000), 1);
}

} // namespace
