// The road the system takes: application -> COM5 -> vspbusd pair -> CON5 -> com2tcp
// --telnet -> TCP echo, and back.
#include "tests/support/ByteExchange.h"
#include "tests/support/Com2tcpRunner.h"
#include "tests/support/EchoServer.h"
#include "tests/support/TestPairBus.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Telnet reserves the byte 0xFF, so random data tests the escaping as well as the flow: 20 MiB
// holds it about 80000 times.
TEST(Com2tcpPair, FullDuplexTwentyMegabytesThroughARealPair)
{
    TestPairBus bus;
    std::string error;
    ASSERT_TRUE(bus.StartWithPair("COM5", "CON5", &error)) << error;
    EchoServer echo;
    ChildProcess bridge;
    ASSERT_TRUE(StartCom2tcp(
        bridge, {"--telnet", bus.PortPath("CON5"), "127.0.0.1", std::to_string(echo.Port())},
        "connected peer="));
    // O_NOCTTY keeps the port from becoming the test's controlling terminal.
    const int application =
        open(bus.PortPath("COM5").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(application, 0);
    const auto bytes = RandomBytes(20 * 1024 * 1024, 5);
    const auto back = Exchange(application, bytes, bytes.size(), 240000);
    // The size comes first, so lost bytes are told apart from changed ones. The contents are
    // compared as a bool, which keeps the data out of the failure message.
    ASSERT_EQ(back.size(), bytes.size());
    EXPECT_TRUE(back == bytes) << "bytes differ or are reordered";
    close(application);
}

} // namespace
