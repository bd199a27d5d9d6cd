// Starting a helper program the way bridges and the installer are started.
#include "vports/ProgramSpawn.h"
#include "core/PidFd.h"
#include "tests/support/TempDir.h"
#include "tests/vports/bridge/ProcessProbe.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr char Sleep[] = "/bin/sleep";

// Ends whatever the test started, so no process outlives a failed assertion.
struct Started
{
    SpawnedProcess process;
    ~Started() { pidfd::End(process.pidfd, 1000ms); }
};

} // namespace

TEST(ProgramSpawnTest, ChildGetsArgvNullStdioNoDescriptorsOfOursAndItsOwnSession)
{
    // A descriptor without close-on-exec, as a careless library might leave one.
    TempDir dir;
    const std::string marker = dir.File("leak-marker");
    const int leaky = open(marker.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(leaky, 0);
    Started s;
    std::string error;
    ASSERT_TRUE(
        SpawnProgram(Sleep, {"sleep", "30"}, SpawnLifetime::EndsWithParent, s.process, &error))
        << error;
    close(leaky);

    EXPECT_EQ(ProcessArgv(s.process.pid), (std::vector<std::string>{"sleep", "30"}));
    // The program's own start-up may open files for a moment; ours must not be there.
    const std::vector<std::string> fds = ProcessDescriptors(s.process.pid);
    for (const char* standard : {"0 -> /dev/null", "1 -> /dev/null", "2 -> /dev/null"}) {
        EXPECT_NE(std::find(fds.begin(), fds.end(), standard), fds.end()) << standard;
    }
    for (const std::string& fd : fds) {
        EXPECT_EQ(fd.find(marker), std::string::npos) << fd;
    }
    EXPECT_EQ(getsid(s.process.pid), s.process.pid);
    EXPECT_FALSE(pidfd::HasEnded(s.process.pidfd));
}

TEST(ProgramSpawnTest, ProgramThatCannotBeExecutedFailsAtOnceAndLeavesNoChild)
{
    TempDir dir;
    const std::string notExecutable = dir.File("com2tcp");
    ASSERT_EQ(close(open(notExecutable.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)), 0);
    const struct
    {
        std::string path;
        const char* reason;
    } cases[] = {
        {notExecutable, "Permission denied"},
        {dir.File("missing"), "No such file"},
        {"com2tcp", "not an absolute"},
    };
    for (const auto& c : cases) {
        SpawnedProcess process;
        std::string error;
        EXPECT_FALSE(
            SpawnProgram(c.path, {"com2tcp"}, SpawnLifetime::EndsWithParent, process, &error))
            << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(process.pidfd, -1);
    }
    // Every failed child was reaped: we have none left.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(ProgramSpawnTest, IgnoredSignalsAndBlockedMaskAreNotPassedOn)
{
    signal(SIGTERM, SIG_IGN);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigprocmask(SIG_BLOCK, &block, nullptr);
    Started s;
    ASSERT_TRUE(SpawnProgram(Sleep, {"sleep", "30"}, SpawnLifetime::EndsWithParent, s.process));
    signal(SIGTERM, SIG_DFL);
    sigprocmask(SIG_UNBLOCK, &block, nullptr);

    ASSERT_TRUE(pidfd::SendSignal(s.process.pidfd, SIGTERM));
    EXPECT_TRUE(pidfd::WaitForEnd(s.process.pidfd, 10s));
}

class ParentDeathTest : public testing::TestWithParam<SpawnLifetime>
{
};

// A parent that starts a program, reports its pid and dies.
TEST_P(ParentDeathTest, ProgramEndsWithItsParentOnlyWhenAsked)
{
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        SpawnedProcess process;
        const bool ok = SpawnProgram(Sleep, {"sleep", "30"}, GetParam(), process);
        const pid_t pid = ok ? process.pid : 0;
        (void)!write(report[1], &pid, sizeof pid);
        _exit(0);
    }
    close(report[1]);
    pid_t grandchild = 0;
    ASSERT_EQ(read(report[0], &grandchild, sizeof grandchild),
              static_cast<ssize_t>(sizeof grandchild));
    close(report[0]);
    ASSERT_GT(grandchild, 0);
    int fd = pidfd::Open(grandchild);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(waitpid(parent, nullptr, 0), parent);

    if (GetParam() == SpawnLifetime::EndsWithParent) {
        EXPECT_TRUE(pidfd::WaitForEnd(fd, 10s));
    } else {
        EXPECT_FALSE(pidfd::WaitForEnd(fd, 300ms));
        pidfd::SendSignal(fd, SIGKILL);
        EXPECT_TRUE(pidfd::WaitForEnd(fd, 10s));
    }
    pidfd::Release(fd);
}

INSTANTIATE_TEST_SUITE_P(Lifetimes, ParentDeathTest,
                         testing::Values(SpawnLifetime::EndsWithParent, SpawnLifetime::Independent),
                         [](const testing::TestParamInfo<SpawnLifetime>& info) {
                             return info.param == SpawnLifetime::EndsWithParent ? "EndsWithParent"
                                                                                : "Independent";
                         });

TEST(ProgramSpawnTest, EndKillsAProgramThatIgnoresTerminationAndReapsIt)
{
    Started s;
    // The shell's ignored SIGTERM stays ignored in the sleep it becomes.
    ASSERT_TRUE(SpawnProgram("/bin/sh", {"sh", "-c", "trap '' TERM; exec sleep 30"},
                             SpawnLifetime::EndsWithParent, s.process));
    const pid_t pid = s.process.pid;
    // Wait until the shell has become sleep, so the trap is in place.
    for (int i = 0; i < 1000; ++i) {
        const auto argv = ProcessArgv(pid);
        if (!argv.empty() && argv.front() == "sleep") {
            break;
        }
        usleep(10000);
    }
    pidfd::End(s.process.pidfd, 100ms);
    EXPECT_EQ(s.process.pidfd, -1);
    EXPECT_TRUE(IsReapedChild(pid));
}

TEST(ProgramSpawnTest, EndReapsAChildThatATracerStillHolds)
{
    Started s;
    ASSERT_TRUE(SpawnProgram(Sleep, {"sleep", "30"}, SpawnLifetime::EndsWithParent, s.process));
    const pid_t pid = s.process.pid;
    // A tracer (a debugger, LeakSanitizer at a program's exit) is told of the end first;
    // the pidfd is readable from then on, but we may reap only once the tracer lets go.
    const int watch = pidfd::Open(pid);
    ASSERT_GE(watch, 0);
    int ready[2];
    int letGo[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(letGo, O_CLOEXEC), 0);
    const pid_t tracer = fork();
    ASSERT_GE(tracer, 0);
    if (tracer == 0) {
        const char attached = ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &attached, 1);
        char c;
        (void)!read(letGo[0], &c, 1);
        _exit(0); // a tracer that exits lets go of its tracee
    }
    close(ready[1]);
    close(letGo[0]);
    char attached = 'n';
    (void)!read(ready[0], &attached, 1);
    close(ready[0]);
    if (attached != 'y') {
        close(letGo[1]);
        close(watch);
        waitpid(tracer, nullptr, 0);
        GTEST_SKIP() << "this system allows no tracing";
    }
    // Lets the tracer go once the child has ended, while End is busy reaping it.
    std::thread releaser([&] {
        (void)pidfd::WaitForEnd(watch, 10s);
        (void)!write(letGo[1], "x", 1);
    });
    pidfd::End(s.process.pidfd, 0ms);
    releaser.join();
    close(watch);
    close(letGo[1]);
    waitpid(tracer, nullptr, 0);
    EXPECT_TRUE(IsReapedChild(pid));
}
