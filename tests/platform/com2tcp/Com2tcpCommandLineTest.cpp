// The program's answers before any bridging starts: usage errors, --help, devices that
// cannot be opened, a port that cannot be listened on.
#include "tests/platform/com2tcp/TestPty.h"
#include "tests/support/Com2tcpRunner.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int ExitTimeoutMs = 10000;

// Runs com2tcp to its end and returns its exit code. A program that could not be started gives -1,
// which matches none of the codes 0, 1 and 2 expected below.
int RunCom2tcp(const std::vector<std::string>& args, std::string* firstLine = nullptr)
{
    ChildProcess bridge;
    std::vector<std::string> argv{BuiltProgram("com2tcp")};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!bridge.Start(argv)) {
        return -1;
    }
    if (firstLine) {
        (void)bridge.WaitForLine("", ExitTimeoutMs, firstLine);
    }
    return ExitCode(bridge, ExitTimeoutMs);
}

class UsageErrors : public testing::TestWithParam<std::vector<std::string>>
{
};

// Code 2 is kept for bad command lines; the device and port failures further down end with 1, so a
// caller can tell them apart.
TEST_P(UsageErrors, ExitWithCodeTwo)
{
    EXPECT_EQ(RunCom2tcp(GetParam()), 2);
}

// The rows go wrong by count, by an unknown option or by port: 70000 is above 65535, and 0 is
// refused once a host is given.
INSTANTIATE_TEST_SUITE_P(BadArguments, UsageErrors,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"--telnet"},
                                         std::vector<std::string>{"/dev/null"},
                                         std::vector<std::string>{"--bogus", "/dev/null", "1"},
                                         std::vector<std::string>{"/dev/null", "70000"},
                                         std::vector<std::string>{"/dev/null", "h", "0"},
                                         std::vector<std::string>{"/dev/null", "a", "b", "c"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& info) {
                             return "case" + std::to_string(info.index);
                         });

TEST(Com2tcpCommandLine, HelpShowsUsageAndSucceeds)
{
    std::string line;
    EXPECT_EQ(RunCom2tcp({"--help"}, &line), 0);
    EXPECT_NE(line.find("Usage: com2tcp"), std::string::npos) << line;
}

TEST(Com2tcpCommandLine, MissingDeviceFailsWithoutListening)
{
    TempDir dir;
    // Server mode first, then client mode: a missing device must end both with 1 instead of being
    // waited for.
    EXPECT_EQ(RunCom2tcp({"--telnet", dir.File("CON5"), "0"}), 1);
    EXPECT_EQ(RunCom2tcp({dir.File("CON5"), "127.0.0.1", "9"}), 1);
}

TEST(Com2tcpCommandLine, FileThatIsNoTerminalIsRefused)
{
    TempDir dir;
    std::ofstream(dir.File("plain")) << "not a tty";
    // The file exists, and port 0 lets the kernel choose a free one, so the refusal comes from the
    // file not being a terminal.
    EXPECT_EQ(RunCom2tcp({dir.File("plain"), "0"}), 1);
}

TEST(Com2tcpCommandLine, PortInUseFails)
{
    // A real terminal as the device leaves the occupied port as the reason for the failure.
    TestPty pty;
    const int holder = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    // Before this call the address still holds port 0, which the bridge would take as any free
    // port.
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    EXPECT_EQ(RunCom2tcp({pty.SlavePath(), std::to_string(ntohs(address.sin6_port))}), 1);
    // The holder has to stay open until the bridge has exited, or the port would be free again.
    close(holder);
}

} // namespace
