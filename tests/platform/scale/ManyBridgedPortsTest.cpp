// Many ports at once, end to end: one real vspbusd with every pair, a real com2tcp on
// each pair's CONn (on the direct path) to one TCP echo, and an application on every
// COMn; some ports stream while the rest sit idle.
#include "tests/support/LoopbackEcho.h"
#include "tests/support/PortTraffic.h"
#include "tests/support/RelaySet.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

// Measured: a sanitized com2tcp holds about 2 MB of its own (13 MB resident with the
// shared runtime), and the whole test takes about 5 s under the sanitizers, so both
// builds run the full count.
constexpr int Ports = 200;
constexpr int BusyPorts = 50;
constexpr std::size_t BytesEachWay = 256 * 1024;
constexpr std::size_t Window = 64 * 1024;
constexpr int EchoThreads = 4;
constexpr int IdleRoundTrips = 4;

// Each port holds its application end, its echo socket and its bridge's pipes here.
void RaiseDescriptorLimit()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

} // namespace

TEST(ManyBridgedPortsTest, BusyPortsEchoEveryByteInOrderAndIdlePortsStillAnswer)
{
    RaiseDescriptorLimit();
    LoopbackEcho echo(EchoThreads);
    ASSERT_NE(echo.Port(), 0);
    RelaySet ports;
    std::string error;
    ASSERT_TRUE(ports.Start(RelayKind::Ours, Ports, echo, &error)) << error;
    const std::vector<int>& applications = ports.Applications();
    ASSERT_EQ(applications.size(), static_cast<std::size_t>(Ports));

    const std::vector<int> busy(applications.begin(), applications.begin() + BusyPorts);
    const StreamResult traffic = StreamBytes(busy, Window, BytesEachWay);
    EXPECT_TRUE(traffic.intact) << "a byte came back changed or out of order";
    EXPECT_TRUE(traffic.drained) << "the echo stalled";
    EXPECT_EQ(traffic.bytes, BusyPorts * BytesEachWay);

    // Every port, the idle ones and those that carried the load, still relays both ways.
    for (int i = 0; i < Ports; ++i) {
        EXPECT_EQ(RoundTrips(applications[static_cast<std::size_t>(i)], IdleRoundTrips).size(),
                  static_cast<std::size_t>(IdleRoundTrips))
            << "port " << i;
    }
}
