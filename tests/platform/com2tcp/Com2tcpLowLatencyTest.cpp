// com2tcp --low-latency: the bridge polls for a moment after each event before it sleeps.
// Every byte still arrives exact, both ways at once and exchange by exchange, and once the
// traffic stops the bridge sleeps.
#include "tests/platform/com2tcp/BridgedPair.h"
#include "tests/support/ByteExchange.h"
#include "tests/support/EchoServer.h"
#include "tests/support/TestPairBus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int IoTimeoutMs = 60000;
using Bytes = std::vector<std::uint8_t>;

// The process state letter of /proc/<pid>/stat: R running, S sleeping, ...
char ProcessState(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

struct Started
{
    TestPairBus bus;
    EchoServer echo;
    ChildProcess bridge;
    int application = -1;

    ~Started()
    {
        if (application >= 0) {
            close(application);
        }
    }
};

// com2tcp --low-latency with options on the direct path to an echo, the application's end
// open.
bool Start(Started& s, std::vector<std::string> options, std::string* error)
{
    options.insert(options.begin(), "--low-latency");
    if (!s.bus.StartWithPair("COM5", "CON5", error) ||
        !StartPairBridge(s.bridge, s.bus, s.echo.Port(), options, true, error)) {
        return false;
    }
    // A pair's ends are raw from the start.
    s.application =
        open(s.bus.PortPath("COM5").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return s.application >= 0;
}

class Com2tcpLowLatency : public testing::TestWithParam<bool>
{
protected:
    std::vector<std::string> Options() const
    {
        return GetParam() ? std::vector<std::string>{"--telnet"} : std::vector<std::string>{};
    }
};

TEST_P(Com2tcpLowLatency, AMebibyteEachWayAtOnceArrivesByteExact)
{
    Started s;
    std::string error;
    ASSERT_TRUE(Start(s, Options(), &error)) << error;
    const Bytes bytes = RandomBytes(1024 * 1024, 26);
    const Bytes back = Exchange(s.application, bytes, bytes.size(), IoTimeoutMs);
    ASSERT_EQ(back.size(), bytes.size());
    EXPECT_TRUE(back == bytes) << "bytes differ or are reordered";
}

// What the mode is for: a poll and its answer, again and again, each answered whole.
TEST_P(Com2tcpLowLatency, RequestAfterRequestEachAnswerComesBackWhole)
{
    Started s;
    std::string error;
    ASSERT_TRUE(Start(s, Options(), &error)) << error;
    for (std::uint32_t i = 0; i < 300; ++i) {
        const Bytes request = RandomBytes(8, i + 1);
        ASSERT_EQ(Exchange(s.application, request, request.size(), IoTimeoutMs), request)
            << "exchange " << i;
    }
}

TEST_P(Com2tcpLowLatency, OnceTheTrafficStopsTheBridgeSleeps)
{
    Started s;
    std::string error;
    ASSERT_TRUE(Start(s, Options(), &error)) << error;
    const Bytes bytes = RandomBytes(64 * 1024, 27);
    ASSERT_EQ(Exchange(s.application, bytes, bytes.size(), IoTimeoutMs), bytes);
    const pid_t pid = s.bridge.Pid();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ProcessState(pid) != 'S' && std::chrono::steady_clock::now() < deadline) {
        usleep(1000);
    }
    // A bridge that polled on would never be seen asleep (a poll that does not wait never
    // sleeps), only running or waiting for a core.
    EXPECT_EQ(ProcessState(pid), 'S') << "the bridge kept running with no traffic";
}

INSTANTIATE_TEST_SUITE_P(RawAndTelnet, Com2tcpLowLatency, testing::Bool(),
                         [](const auto& info) { return info.param ? "telnet" : "raw"; });

} // namespace
