// The bridge's command line, its start, its liveness and its end, with the real com2tcp.
#include "vports/BridgeProcess.h"
#include "core/PidFd.h"
#include "tests/support/HeldPort.h"
#include "tests/support/TempDir.h"
#include "tests/vports/bridge/ProcessProbe.h"
#include "tests/vports/bridge/TestPtyDevice.h"
#include "vports/BridgeMonitor.h"
#include "vports/PortTable.h"
#include "vports/ProgramSpawn.h"
#include "vports/ReportReader.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;

namespace {

// g_portTable is global and outlives each test, so the fixture has to leave it empty. gtest calls
// TearDown before it destroys the members, so the bridges end while their ptys, report pipes and
// directories still exist.
class BridgeProcessTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // BridgeArguments builds the device path below this directory, which keeps the tests away
        // from a real installation.
        setenv("VCOM_DIR", m_dir.File("vcom").c_str(), 1);
        setenv("VSPD_STATE_DIR", m_dir.File("state").c_str(), 1);
    }

    void TearDown() override
    {
        // Whatever a test left started is ended and reaped here.
        for (VirtualPortEntry* e = g_portTable.Head(); e; e = e->next) {
            // This goes by the recorded process and not by the running flag, so it also ends the
            // process that the last test puts into a stopped port.
            pidfd::End(e->process, 1000ms);
        }
        // The table owns the entries and the loop above needs their pidfds, so it is cleared only
        // afterwards.
        g_portTable.Clear();
    }

    // A started port whose bridge is a real com2tcp on a pty of the test's, as a client
    // of a loopback port nobody listens on (it keeps retrying, quietly).
    VirtualPortEntry* StartPort(const char* name)
    {
        m_ptys.push_back(std::make_unique<TestPtyDevice>());
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // pointer, hence EXPECT throughout this helper.
        EXPECT_TRUE(m_ptys.back()->Ok());
        auto entry = std::make_unique<VirtualPortEntry>();
        std::strncpy(entry->portName, name, sizeof entry->portName - 1);
        const std::vector<std::string> argv = {BridgeProgramName, "--telnet",
                                               m_ptys.back()->SlavePath(), "127.0.0.1",
                                               std::to_string(m_refused.Port())};
        std::string error;
        int reports = -1;
        EXPECT_TRUE(LaunchBridge(argv, entry->process, entry->processId, reports, &error)) << error;
        // The read end is held for the whole test, because a bridge that writes its reports to a
        // pipe without a reader would get SIGPIPE or an error.
        m_reports.emplace_back(reports);
        entry->running = 1;
        // The pointer is taken before the move; from then on the table owns the entry, and the
        // caller may use it only while the entry stays there.
        VirtualPortEntry* raw = entry.get();
        g_portTable.InsertPortEntry(std::move(entry));
        return raw;
    }

    TempDir m_dir;
    const HeldTcpPort m_refused; // the bridges' peer, where nobody listens
    std::vector<std::unique_ptr<TestPtyDevice>> m_ptys;
    std::vector<UniqueFd> m_reports; // the started bridges' report pipes
};

} // namespace

TEST_F(BridgeProcessTest, ArgumentsHaveTheBridgeShapeWithTheDeviceInThePortDirectory)
{
    const std::string vcom = m_dir.File("vcom");
    std::vector<std::string> argv;
    ASSERT_TRUE(BridgeArguments("CON5", "192.168.1.7", "4001", argv));
    EXPECT_EQ(argv, (std::vector<std::string>{"com2tcp", "--telnet", vcom + "/CON5", "192.168.1.7",
                                              "4001"}));
    // An empty host is left out altogether instead of being passed as an empty argument, so the
    // list has four items and ends with the port alone.
    ASSERT_TRUE(BridgeArguments("CON12", "", "5000", argv));
    EXPECT_EQ(argv, (std::vector<std::string>{"com2tcp", "--telnet", vcom + "/CON12", "5000"}));
}

TEST_F(BridgeProcessTest, PeerNamesThatAreNoPortNamesAreRefused)
{
    // The peer name becomes the last part of the device path, so a separator, a leading dot or a
    // space is refused, as are names that are too short or too long.
    for (const char* peer :
         {"", "CO", "../../etc/passwd", "CON/5", "CON 5", ".CON5", "CONNECTION5"}) {
        std::vector<std::string> argv;
        std::string error;
        EXPECT_FALSE(BridgeArguments(peer, "127.0.0.1", "4001", argv, &error)) << peer;
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(BridgeProcessTest, LaunchedBridgeRunsWithTheGivenArgvAndIsAlive)
{
    VirtualPortEntry* port = StartPort("COM5");
    const std::vector<std::string> argv = ProcessArgv(port->processId);
    // Fatal, because the checks below index into the vector.
    ASSERT_EQ(argv.size(), 5u);
    EXPECT_EQ(argv[0], "com2tcp");
    EXPECT_EQ(argv[2], m_ptys.back()->SlavePath());
    EXPECT_EQ(BridgeAlive(port->process, port->processId, BridgeProgramName),
              BridgeLiveness::Alive);
}

TEST_F(BridgeProcessTest, ReportsArriveOnThePipeAndItEndsWithTheBridge)
{
    VirtualPortEntry* port = StartPort("COM5");
    // The reader works on a duplicate, so m_reports keeps its own descriptor whatever the reader
    // does with the one it was given.
    ReportReader reader(fcntl(m_reports.back().Get(), F_DUPFD_CLOEXEC, 0));
    std::vector<std::string> events;
    pollfd watch{reader.Fd(), POLLIN, 0};
    // Both loops below share this one limit of 30 seconds; each poll waits at most a second, so
    // the limit is looked at regularly.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::find(events.begin(), events.end(), "failed") == events.end() &&
           std::chrono::steady_clock::now() < deadline) {
        (void)poll(&watch, 1, 1000);
        // A false result means that the pipe has ended, which must not happen while the bridge is
        // still running.
        ASSERT_TRUE(
            reader.ReadAvailable([&](const ReportLine& line) { events.push_back(line.event); }));
    }
    EXPECT_EQ(events.front(), "open");
    EXPECT_NE(std::find(events.begin(), events.end(), "failed"), events.end());

    TerminateBridge(*port);
    port->running = 0;
    // The bridge held the only write end: the pipe ends with it.
    while (reader.ReadAvailable([](const ReportLine&) {})) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        (void)poll(&watch, 1, 1000);
    }
    EXPECT_FALSE(reader.Open());
}

TEST_F(BridgeProcessTest, ZombieIsNotAliveAndTerminatingReapsIt)
{
    VirtualPortEntry* port = StartPort("COM5");
    const pid_t pid = port->processId;
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    // kill only sends the signal, so the test waits on the pidfd until the process has really
    // ended; otherwise the checks would race with it.
    ASSERT_TRUE(pidfd::WaitForEnd(port->process, 10s));
    // Killed and not yet reaped: a zombie that still shows in /proc as com2tcp.
    EXPECT_FALSE(IsReapedChild(pid));
    EXPECT_EQ(BridgeAlive(port->process, pid, BridgeProgramName), BridgeLiveness::Ended);
    TerminateBridge(*port);
    EXPECT_EQ(port->process, -1);
    EXPECT_TRUE(IsReapedChild(pid));
}

TEST_F(BridgeProcessTest, ProcessUnderAnotherNameIsNotTheBridge)
{
    SpawnedProcess sleeper;
    ASSERT_TRUE(
        SpawnProgram("/bin/sleep", {"sleep", "30"}, SpawnLifetime::EndsWithParent, sleeper));
    // The process is alive both times, so the name alone decides: it counts as Ended when asked
    // for as the bridge and as Alive when asked for as sleep.
    EXPECT_EQ(BridgeAlive(sleeper.pidfd, sleeper.pid, BridgeProgramName), BridgeLiveness::Ended);
    EXPECT_EQ(BridgeAlive(sleeper.pidfd, sleeper.pid, "sleep"), BridgeLiveness::Alive);
    // The sleeper is not in g_portTable, so TearDown would not find it.
    pidfd::End(sleeper.pidfd, 1000ms);
}

TEST_F(BridgeProcessTest, UnreadableProcessDirectoryIsUnknownNotAlive)
{
    VirtualPortEntry* port = StartPort("COM5");
    // The last argument stands in for /proc and names a directory that does not exist. The bridge
    // is still running, and Unknown keeps this case apart from a bridge that has ended.
    EXPECT_EQ(BridgeAlive(port->process, port->processId, BridgeProgramName, m_dir.File("noproc")),
              BridgeLiveness::Unknown);
}

TEST_F(BridgeProcessTest, MonitorMarksOnlyTheEndedBridgeAndReapsIt)
{
    VirtualPortEntry* first = StartPort("COM5");
    VirtualPortEntry* second = StartPort("COM6");
    auto idle = std::make_unique<VirtualPortEntry>();
    VirtualPortEntry* notStarted = idle.get();
    g_portTable.InsertPortEntry(std::move(idle));

    // With both bridges up nothing is counted, so the 1 further down can come only from the kill.
    EXPECT_EQ(CheckStartedBridges(g_portTable).ended, 0);
    // The pid is copied first because the check resets the entry, and the reaping is verified by
    // pid afterwards.
    const pid_t pid = first->processId;
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(pidfd::WaitForEnd(first->process, 10s));

    const BridgeCheck check = CheckStartedBridges(g_portTable);
    EXPECT_EQ(check.ended, 1);
    EXPECT_EQ(check.endedPorts, std::vector<std::string>{"COM5"});
    EXPECT_FALSE(check.unreadable);
    EXPECT_EQ(first->running, 0);
    EXPECT_EQ(first->process, -1);
    EXPECT_TRUE(IsReapedChild(pid));
    EXPECT_EQ(second->running, 1);
    EXPECT_FALSE(pidfd::HasEnded(second->process));
    EXPECT_EQ(notStarted->running, 0);
}

TEST_F(BridgeProcessTest, MonitorThatCannotReadProcessesEndsWhatItCannotWatch)
{
    VirtualPortEntry* port = StartPort("COM5");
    const pid_t pid = port->processId;
    // The bridge is healthy here; only its process directory cannot be read. The check ends and
    // reaps it all the same and counts it as ended, so ended is 1 although nothing had failed.
    const BridgeCheck check = CheckStartedBridges(g_portTable, m_dir.File("noproc"));
    EXPECT_TRUE(check.unreadable);
    EXPECT_EQ(check.ended, 1);
    EXPECT_EQ(port->running, 0);
    EXPECT_TRUE(IsReapedChild(pid));
}

TEST_F(BridgeProcessTest, StopAllEndsEveryStartedBridgeAndLeavesTheRestAlone)
{
    std::vector<pid_t> started;
    for (const char* name : {"COM3", "COM4", "COM5"}) {
        started.push_back(StartPort(name)->processId);
    }
    // A port that was started and stopped: not running, so never touched, even if some
    // process were still recorded in it.
    auto stopped = std::make_unique<VirtualPortEntry>();
    SpawnedProcess other;
    ASSERT_TRUE(SpawnProgram("/bin/sleep", {"sleep", "30"}, SpawnLifetime::EndsWithParent, other));
    stopped->process = other.pidfd;
    stopped->processId = other.pid;
    g_portTable.InsertPortEntry(std::move(stopped));

    StopAllBridges();

    for (const pid_t pid : started) {
        EXPECT_TRUE(IsReapedChild(pid)) << pid;
    }
    int running = 0;
    for (const VirtualPortEntry* e = g_portTable.Head(); e; e = e->next) {
        // The flag is 1 for a started port and 0 otherwise, so the three started ports add up to 3
        // and the stopped one adds nothing.
        running += e->running;
    }
    EXPECT_EQ(running, 3) << "the flags stay as they were";
    EXPECT_FALSE(pidfd::HasEnded(other.pidfd));
}
