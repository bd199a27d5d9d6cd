// pelrinctl bridge run and service, with the real pair daemon, com2tcp and an emulated
// device server: on a port that port add made, a serial program talks to the device through
// the bridge, a bridge that dies is started again, a port bridged elsewhere is left alone,
// SIGTERM ends everything.
#include "core/MonotonicClock.h"
#include "platform/setting/setting.h"
#include "protocols/locks/BridgeLock.h"
#include "tests/cli/CtlRun.h"
#include "tests/cli/DeviceClientPort.h"
#include "tests/support/ConvsimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPairBus.h"
#include "vports/BridgeOwner.h"
#include "vports/PortOptions.h"
#include "vports/PortTable.h"
#include "vports/VComFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int WaitMs = 60000;

bool Gone(pid_t pid)
{
    return kill(pid, 0) != 0 && errno == ESRCH;
}

pid_t ParentOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // "pid (comm) state ppid ...": the name may hold spaces, its closing bracket is the last.
    pid_t parent = 0;
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream(text.substr(close + 2)) >> std::ws >> text >> parent;
    }
    return parent;
}

class CtlBridge : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_bus.StartWithPair("COM6", "CON6", &error)) << error;
        ASSERT_TRUE(m_sim.Start(1));
        // COM5, a TCP client of the device, as a user adds it.
        ASSERT_TRUE(AddDeviceClientPort("COM5", m_sim, 0, m_data.Path(), &error)) << error;
        const std::string path = m_data.Path() + "/" + PortTableFileName;
        PortTable table;
        ASSERT_EQ(LoadPortTable(table, path).read, FileRead::Read);
        // And COM6, a TCP server port on any free port, which the command line does not
        // offer.
        auto server = std::make_unique<VirtualPortEntry>();
        std::strcpy(server->portName, "COM6");
        std::strcpy(server->localAddress, "127.0.0.1");
        std::strcpy(server->localPortText, "0");
        std::strcpy(server->remoteAddress, "NULL");
        std::strcpy(server->remotePortText, "NULL");
        server->mode = TcpServer;
        table.InsertPortEntry(std::move(server));
        ASSERT_TRUE(SavePortTable(table, path, &error)) << error;
    }

    // pelrinctl bridge run PORTS... as our child, up to COM5's first link.
    void StartBridgeRun(ChildProcess& run, const std::vector<std::string>& ports = {"COM5"})
    {
        std::vector<std::string> argv{BuiltProgram("pelrinctl"), "bridge", "run"};
        argv.insert(argv.end(), ports.begin(), ports.end());
        argv.insert(argv.end(), {"--data-dir", m_data.Path()});
        ASSERT_TRUE(run.Start(argv));
        ASSERT_TRUE(run.WaitForLine("COM5: connected", WaitMs));
    }

    static pid_t BridgePid(const char* port = "COM5")
    {
        const auto holder = PortBridgeHolder(port);
        return holder ? holder->pid : 0;
    }

    // The bridge of COM5 once one other than notThis holds the port; 0 past the deadline.
    static pid_t NextBridgePid(pid_t notThis = 0)
    {
        const Deadline deadline(WaitMs);
        for (;;) {
            const pid_t pid = BridgePid();
            if ((pid != 0 && pid != notThis) || deadline.Passed()) {
                return pid != notThis ? pid : 0;
            }
            usleep(20 * 1000);
        }
    }

    TestPairBus m_bus;
    ConvsimProcess m_sim;
    TempDir m_data;
};

TEST_F(CtlBridge, SerialProgramTalksThroughARestartedBridgeAndSigtermEndsThemAll)
{
    ChildProcess run;
    StartBridgeRun(run, {"COM5", "COM6"});
    const pid_t first = BridgePid();
    ASSERT_GT(first, 0);
    const Deadline listening(WaitMs);
    while (BridgePid("COM6") == 0 && !listening.Passed()) {
        usleep(20 * 1000);
    }
    const pid_t server = BridgePid("COM6");
    ASSERT_GT(server, 0);

    // Killed from outside, the bridge is started again and the link comes back.
    ASSERT_EQ(kill(first, SIGKILL), 0);
    std::string line;
    ASSERT_TRUE(run.WaitForLine("COM5: bridge was killed by signal 9", WaitMs, &line));
    EXPECT_NE(line.find("starting it again in 1 s"), std::string::npos) << line;
    ASSERT_TRUE(run.WaitForLine("COM5: connected", WaitMs));
    const pid_t second = BridgePid();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);

    ChildProcess serialProgram;
    const std::string script =
        std::string(std::getenv("PELRIN_SOURCE_DIR")) + "/tests/vports/ui/serial_echo.py";
    ASSERT_TRUE(serialProgram.Start({"/usr/bin/python3", script, m_bus.PortPath("COM5")}));
    ASSERT_TRUE(serialProgram.WaitForLine("echo", WaitMs, &line));
    EXPECT_EQ(line, "echo ok");

    const int status = run.Stop(SIGTERM, WaitMs);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(Gone(second)) << "a bridge outlived bridge run";
    EXPECT_TRUE(Gone(server)) << "a bridge outlived bridge run";
    EXPECT_FALSE(PortBridgeHolder("COM5").has_value());
    EXPECT_FALSE(PortBridgeHolder("COM6").has_value());
}

TEST_F(CtlBridge, OutputThatGoesAwayEndsNoBridge)
{
    // Standard output through head, which leaves after the first line: every later line
    // meets a closed pipe, as when the journal of a service goes away.
    ChildProcess run;
    const std::string command = "'" + BuiltProgram("pelrinctl") + "' bridge run COM5 --data-dir '" +
                                m_data.Path() + "' | head -n 1";
    ASSERT_TRUE(run.Start({"/bin/sh", "-c", command}));
    ASSERT_TRUE(run.WaitForLine("COM5: bridge started", WaitMs));
    const pid_t first = NextBridgePid();
    ASSERT_GT(first, 0);
    const pid_t supervisor = ParentOf(first);
    ASSERT_GT(supervisor, 0);

    // Its end is told to the closed pipe, and the bridge is started again all the same.
    ASSERT_EQ(kill(first, SIGKILL), 0);
    const pid_t second = NextBridgePid(first);
    EXPECT_GT(second, 0) << "the bridge was not started again";
    EXPECT_EQ(ParentOf(second), supervisor);

    // SIGTERM still ends it and its bridge.
    ASSERT_EQ(kill(supervisor, SIGTERM), 0);
    const Deadline ended(WaitMs);
    while (PortBridgeHolder("COM5").has_value() && !ended.Passed()) {
        usleep(20 * 1000);
    }
    EXPECT_FALSE(PortBridgeHolder("COM5").has_value());
    run.Stop(SIGTERM, WaitMs);
}

// The bridge service runs bridge run: a port stored with low latency gets its option.
TEST_F(CtlBridge, ALowLatencyPortsBridgeRunsWithTheOption)
{
    ASSERT_TRUE(
        SavePortOptions(m_data.Path() + "/" + PortTableFileName, "COM5", {.lowLatency = true}));
    ChildProcess run;
    StartBridgeRun(run);
    const pid_t bridge = BridgePid();
    ASSERT_GT(bridge, 0);
    std::ifstream in("/proc/" + std::to_string(bridge) + "/cmdline");
    std::vector<std::string> argv;
    for (std::string arg; std::getline(in, arg, '\0');) {
        argv.push_back(arg);
    }
    ASSERT_GE(argv.size(), 3u);
    EXPECT_EQ(argv[1], "--low-latency");
    EXPECT_EQ(argv[2], "--telnet");
    run.Stop(SIGTERM, WaitMs);
}

TEST_F(CtlBridge, APortBridgedElsewhereIsNotStartedTwice)
{
    ChildProcess run;
    StartBridgeRun(run);
    const pid_t holder = BridgePid();
    const CtlResult second = RunCtl({"bridge", "run", "COM5", "--data-dir", m_data.Path()});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.out.find("COM5: bridged already by process " + std::to_string(holder)),
              std::string::npos)
        << second.out;
    EXPECT_NE(second.err.find("no bridge left to run"), std::string::npos) << second.err;
    EXPECT_EQ(BridgePid(), holder);
}

struct RefusedCall
{
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> says;
};

void PrintTo(const RefusedCall& call, std::ostream* out)
{
    for (const std::string& arg : call.args) {
        *out << arg << ' ';
    }
}

class CtlBridgeRefusal : public testing::TestWithParam<RefusedCall>
{
};

TEST_P(CtlBridgeRefusal, SaysWhyAndEndsWithItsStatus)
{
    TempDir data;
    TempDir runtime;
    std::vector<std::string> args = GetParam().args;
    args.insert(args.end(), {"--data-dir", data.Path()});
    if (args[0] == "service") {
        // The service runs the ports of the default data directory, which holds COM5.
        args.resize(3);
        ASSERT_EQ(mkdir(data.File("pelrin").c_str(), 0700), 0);
        auto entry = std::make_unique<VirtualPortEntry>();
        std::strcpy(entry->portName, "COM5");
        std::strcpy(entry->remoteAddress, "127.0.0.1");
        std::strcpy(entry->remotePortText, "4001");
        PortTable table;
        table.InsertPortEntry(std::move(entry));
        std::string error;
        ASSERT_TRUE(SavePortTable(table, data.File("pelrin/") + PortTableFileName, &error))
            << error;
    }
    // No user manager, whatever the machine has: no bus, an empty runtime folder.
    const CtlResult result =
        RunCtl(args, {"XDG_RUNTIME_DIR=" + runtime.Path(), "XDG_DATA_HOME=" + data.Path(),
                      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime.Path() + "/no-bus"});
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
    for (const std::string& text : GetParam().says) {
        EXPECT_NE(result.err.find(text), std::string::npos) << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CtlBridgeRefusal,
    testing::Values(RefusedCall{{"bridge", "run", "COM5"}, 1, {"COM5 is not a port of"}},
                    RefusedCall{{"bridge", "run", "../COM5"}, 2, {"is not a port name"}},
                    RefusedCall{{"bridge", "start", "COM5"}, 2, {"'run NAME...'"}},
                    // A bad port name is a usage error everywhere.
                    RefusedCall{{"port", "delete", "../COM5"}, 2, {"is not a port name"}},
                    RefusedCall{{"service", "enable", "COM5"},
                                1,
                                {"no systemd user manager", "pelrinctl bridge run COM5"}},
                    RefusedCall{{"service", "enable", "COM7"},
                                1,
                                {"COM7 is not a port of", "pelrin/VCom.inf", "port add"}},
                    RefusedCall{{"service", "status", "COM5.service"}, 2, {"is not a port name"}},
                    RefusedCall{{"service", "enable", "a@b"}, 2, {"is not a port name"}},
                    RefusedCall{
                        {"service", "restart", "COM5"}, 2, {"not enable, disable or status"}}));

} // namespace
