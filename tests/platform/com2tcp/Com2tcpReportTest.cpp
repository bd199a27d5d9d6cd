// The link reports: what com2tcp tells its starter about the connection, line by line.
#include "protocols/bridge/ReportLine.h"
#include "tests/platform/com2tcp/TestPty.h"
#include "tests/support/ByteExchange.h"
#include "tests/support/Com2tcpRunner.h"
#include "tests/support/EchoServer.h"
#include "tests/support/HeldPort.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts com2tcp as a child process with a pty as its device and checks the lines it reports as a
// client, as a server and when it cannot start. The helpers wait for a line of a named event and
// parse it into fields, so a test has to ask for events in the order the bridge emits them. The
// last test forks the bridge itself, as it must hold both ends of the report pipe to break it
// during a run.
constexpr int TimeoutMs = 30000;
using Bytes = std::vector<std::uint8_t>;

ReportLine Parsed(const std::string& text)
{
    ReportLine line;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value: a bad
    // line is recorded as a failure and the test goes on.
    EXPECT_TRUE(ParseReportLine(text, line)) << text;
    return line;
}

// Waits for the bridge's next report of this event and returns it parsed.
ReportLine NextReport(ChildProcess& bridge, const std::string& event)
{
    std::string text;
    EXPECT_TRUE(bridge.WaitForLine(event + " ", TimeoutMs, &text)) << event;
    return Parsed(text);
}

// Reads counters lines until one shows these figures.
bool CountersReach(ChildProcess& bridge, std::size_t fromDevice, std::size_t toDevice)
{
    std::string text;
    // Lines reported while bytes are still under way show smaller figures and are passed over. The
    // timeout starts afresh for each line, and the result is false once no counters line arrives
    // within it.
    while (bridge.WaitForLine("counters ", TimeoutMs, &text)) {
        const ReportLine line = Parsed(text);
        if (line.Field("from-device") == std::to_string(fromDevice) &&
            line.Field("to-device") == std::to_string(toDevice)) {
            return true;
        }
    }
    return false;
}

// An echo peer that serves one connection on the port, then ends.
bool StartPeer(ChildProcess& peer, int port)
{
    // reuseaddr lets socat bind the port while the test's HeldTcpPort still reserves it. PIPE
    // hands back what it receives, and without a fork option socat ends with its one connection.
    return peer.Start({"/usr/bin/socat",
                       "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr", "PIPE"});
}

TEST(Com2tcpReport, ClientTellsFailuresConnectionLossAndRetries)
{
    const HeldTcpPort held;
    const int port = held.Port();
    const std::string peerText = "127.0.0.1:" + std::to_string(port);
    TestPty pty;
    ChildProcess bridge;
    ASSERT_TRUE(StartCom2tcp(
        bridge, {"--telnet", pty.SlavePath(), "127.0.0.1", std::to_string(port)}, "open device="));
    EXPECT_EQ(NextReport(bridge, "connecting").Field("peer"), peerText);
    ReportLine failed = NextReport(bridge, "failed");
    EXPECT_EQ(failed.Field("peer"), peerText);
    EXPECT_EQ(failed.Field("retries"), "1");
    EXPECT_EQ(failed.Field("reason"), "Connection refused");
    EXPECT_EQ(NextReport(bridge, "failed").Field("retries"), "2");

    {
        ChildProcess peer;
        ASSERT_TRUE(StartPeer(peer, port));
        const ReportLine connected = NextReport(bridge, "connected");
        EXPECT_EQ(connected.Field("peer"), peerText);
        // At least 2, not exactly 2: further attempts may fail before socat is listening.
        EXPECT_GE(std::stoi(std::string(connected.Field("retries"))), 2);

        // 0xFF doubles on the wire; the counters count what the device sent and got.
        const Bytes bytes = RandomBytes(100000, 3);
        EXPECT_EQ(Exchange(pty.Master(), bytes, bytes.size(), TimeoutMs), bytes);
        // The peer echoes everything, so both counters must reach 100000. A count taken on the
        // wire would be higher by one for each 0xFF.
        EXPECT_TRUE(CountersReach(bridge, bytes.size(), bytes.size()));

        peer.Stop();
        const ReportLine lost = NextReport(bridge, "lost");
        EXPECT_EQ(lost.Field("peer"), peerText);
        EXPECT_FALSE(lost.Field("reason").empty());
    }
    EXPECT_EQ(NextReport(bridge, "connecting").Field("peer"), peerText);
    ChildProcess again;
    ASSERT_TRUE(StartPeer(again, port));
    (void)NextReport(bridge, "connected");
    std::string text;
    ASSERT_TRUE(bridge.WaitForLine("counters ", TimeoutMs, &text));
    // The first connection is not a reconnect: two connected reports give 1.
    EXPECT_EQ(Parsed(text).Field("reconnects"), "1");
}

TEST(Com2tcpReport, ServerTellsItsPortThePeerAndItsClose)
{
    TestPty pty;
    ChildProcess bridge;
    std::string text;
    ASSERT_TRUE(StartCom2tcp(bridge, {pty.SlavePath(), "0"}, "listening port=", &text));
    const int port = PortFromLine(text);
    const int client = ConnectLoopback(port);
    ASSERT_GE(client, 0);
    const ReportLine accepted = NextReport(bridge, "accepted");
    EXPECT_TRUE(accepted.Field("peer").starts_with("127.0.0.1:")) << text;

    const Bytes toDevice{'a', 'b', 'c'};
    ASSERT_TRUE(WriteAll(client, toDevice, TimeoutMs));
    EXPECT_EQ(ReadFor(pty.Master(), toDevice.size(), TimeoutMs), toDevice);
    const Bytes fromDevice{'x', 'y'};
    ASSERT_TRUE(WriteAll(pty.Master(), fromDevice, TimeoutMs));
    EXPECT_EQ(ReadFor(client, fromDevice.size(), TimeoutMs), fromDevice);
    // Two bytes one way and three the other, so swapped fields would not match.
    EXPECT_TRUE(CountersReach(bridge, fromDevice.size(), toDevice.size()));

    close(client);
    EXPECT_EQ(NextReport(bridge, "lost").Field("reason"), "closed by peer");
}

TEST(Com2tcpReport, ABridgeThatCannotStartSaysWhyBeforeItEnds)
{
    ChildProcess bridge;
    std::string text;
    ASSERT_TRUE(StartCom2tcp(bridge, {"/nonexistent/CON5", "127.0.0.1", "4001"}, "error ", &text));
    const ReportLine error = Parsed(text);
    EXPECT_NE(error.Field("reason").find("/nonexistent/CON5"), std::string_view::npos) << text;
    EXPECT_NE(error.Field("reason").find("No such file"), std::string_view::npos) << text;
    EXPECT_EQ(ExitCode(bridge, TimeoutMs), 1);
}

// Runs com2tcp with its reports on descriptor 3, the write end of reportPipe.
pid_t StartWithReportDescriptor(const std::vector<std::string>& args, int reportPipe)
{
    std::vector<std::string> strings{BuiltProgram("com2tcp"), "--report-fd", "3"};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : strings) {
        // argv points into strings, which must not grow or go away before execv. Both are filled
        // before the fork, because the child of a process with threads may only make
        // async-signal-safe calls until it execs.
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(reportPipe, 3);
        // Closes the child's copies of both pipe ends apart from 3. A read end left open in the
        // bridge would keep the pipe from breaking when the test closes its own.
        close_range(4, ~0U, 0);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

TEST(Com2tcpReport, ABrokenReportPipeLeavesTheBridgeBridging)
{
    EchoServer echo;
    TestPty pty;
    int reports[2];
    ASSERT_EQ(pipe2(reports, O_CLOEXEC), 0);
    const pid_t bridge = StartWithReportDescriptor(
        {"--telnet", pty.SlavePath(), "127.0.0.1", std::to_string(echo.Port())}, reports[1]);
    ASSERT_GT(bridge, 0);
    close(reports[1]);
    // The first line shows the descriptor is the one reported on; then nobody reads.
    char first[64] = {};
    ASSERT_GT(read(reports[0], first, sizeof first - 1), 0);
    EXPECT_STREQ(std::string(first).substr(0, 12).c_str(), "open device=");
    // With the last read end gone, a further write to the pipe fails with EPIPE and raises
    // SIGPIPE, whose default action would end the bridge.
    close(reports[0]);

    const Bytes bytes = RandomBytes(50000, 9);
    EXPECT_EQ(Exchange(pty.Master(), bytes, bytes.size(), TimeoutMs), bytes);
    int status = 0;
    EXPECT_EQ(waitpid(bridge, &status, WNOHANG), 0) << "the bridge ended";
    kill(bridge, SIGTERM);
    ASSERT_EQ(waitpid(bridge, &status, 0), bridge);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
