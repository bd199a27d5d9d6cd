// One bridge per device: a second bridge on a device that has one ends at once, saying who
// has it, and the lock goes with the bridge that held it, however it ended.
#include "protocols/bridge/ReportLine.h"
#include "protocols/locks/BridgeLock.h"
#include "tests/platform/com2tcp/TestPty.h"
#include "tests/support/Com2tcpRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPairBus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <unistd.h>

namespace {

constexpr int ExitTimeoutMs = 20000;

// The reason of the bridge's error line, once it has ended with code 1.
std::string RefusedReason(const std::string& device)
{
    ChildProcess second;
    std::string line;
    if (!StartCom2tcp(second, {device, "0"}, "error ", &line)) {
        return "no error line";
    }
    ReportLine report;
    if (!ParseReportLine(line, report) || ExitCode(second, ExitTimeoutMs) != 1) {
        return "did not end with code 1: " + line;
    }
    return std::string(report.Field("reason"));
}

struct LockCase
{
    const char* name;
    bool pairEnd; // the pair's CON5 in the port directory, else a pty reached by a symlink
};

void PrintTo(const LockCase& lockCase, std::ostream* out)
{
    *out << lockCase.name;
}

class Com2tcpLock : public testing::TestWithParam<LockCase>
{
};

TEST_P(Com2tcpLock, SecondBridgeOnOneDeviceEndsAtOnceNamingTheFirst)
{
    TestPairBus bus;
    std::string error;
    ASSERT_TRUE(bus.StartWithPair("COM5", "CON5", &error)) << error;
    TestPty pty;
    TempDir links;
    const std::string alias = links.Path() + "/serial";
    ASSERT_EQ(symlink(pty.SlavePath().c_str(), alias.c_str()), 0);
    const std::string first = GetParam().pairEnd ? bus.PortPath("CON5") : pty.SlavePath();
    const std::string second = GetParam().pairEnd ? bus.PortPath("CON5") : alias;

    ChildProcess holder;
    ASSERT_TRUE(StartCom2tcp(holder, {first, "0"}, "listening"));
    const std::string reason = RefusedReason(second);
    EXPECT_NE(reason.find("bridged already by process " + std::to_string(holder.Pid())),
              std::string::npos)
        << reason;
    const char* vcom = std::getenv("VCOM_DIR");
    ASSERT_NE(vcom, nullptr);
    const auto seen = BridgeLockHolder(BridgeLockPath(second, vcom));
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->pid, holder.Pid());
    EXPECT_TRUE(seen->unit.empty());
    EXPECT_TRUE(holder.Running()) << "the refused bridge disturbed the first";

    // Killed outright, the holder leaves its file but not its lock.
    holder.Stop(SIGKILL);
    EXPECT_FALSE(BridgeLockHolder(BridgeLockPath(second, vcom)).has_value());
    ChildProcess next;
    EXPECT_TRUE(StartCom2tcp(next, {second, "0"}, "listening"));
}

INSTANTIATE_TEST_SUITE_P(Devices, Com2tcpLock,
                         testing::Values(LockCase{"PairEnd", true},
                                         LockCase{"DeviceBySymlink", false}),
                         [](const testing::TestParamInfo<LockCase>& info) {
                             return info.param.name;
                         });

} // namespace
