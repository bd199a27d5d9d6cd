// The data directory's lock between a running window, pelrinctl and a second window: the
// port table is changed by one program at a time, and nobody overwrites a window's files.
#include "core/AtomicFile.h"
#include "devices/DeviceNameTable.h"
#include "protocols/locks/DataDirectoryLock.h"
#include "tests/cli/CtlRun.h"
#include "tests/support/BusSession.h"
#include "vports/VComFile.h"
#include "vports/VirtualPairDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

class CtlWindowLock : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bus.StartDaemon());
        // The window keeps its files in the folder it is started in.
        ASSERT_EQ(chdir(m_data.Path().c_str()), 0);
        const CtlResult added = Ctl({"port", "add", "COM5", "--host", "127.0.0.1", "--port", "1"});
        ASSERT_EQ(added.exitCode, 0) << added.err;
        ASSERT_TRUE(ReadWholeFile(PortTableFileName, m_portTable));
    }

    CtlResult Ctl(std::vector<std::string> args) const
    {
        args.insert(args.end(), {"--data-dir", m_data.Path()});
        return RunCtl(args);
    }

    // Waits until the program holds the lock, as its lock file says.
    [[nodiscard]] bool LockedBy(pid_t pid, const std::string& program) const
    {
        const std::string expected = std::to_string(pid) + " " + program + "\n";
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        std::string text;
        while (Clock::now() < deadline) {
            if (ReadWholeFile(DataDirectoryLockName, text) && text == expected) {
                return true;
            }
            usleep(10000);
        }
        return false;
    }

    // The exit status of a program that ends by itself.
    static int ExitStatus(ChildProcess& program)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (program.Running() && Clock::now() < deadline) {
            usleep(10000);
        }
        const int status = program.Stop(SIGKILL);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void ExpectThePortTableAsItWas() const
    {
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(PortTableFileName, bytes));
        EXPECT_EQ(bytes, m_portTable);
    }

    BusSession m_bus;
    TempDir m_data;
    std::string m_portTable;
};

TEST_F(CtlWindowLock, ChangesWaitForTheWindowAndASecondWindowLeaves)
{
    ChildProcess window;
    ASSERT_TRUE(window.Start({BuiltProgram("pelrin")}));
    ASSERT_TRUE(LockedBy(window.Pid(), "pelrin"));
    const std::string holder = "a PELRIN window (pid " + std::to_string(window.Pid()) + ")";

    for (const std::vector<std::string>& change :
         {std::vector<std::string>{"port", "add", "COM6", "--server", "--port", "4006"},
          std::vector<std::string>{"port", "delete", "COM5"},
          // The window saves the names it holds: one stored now would be lost then.
          std::vector<std::string>{"name", "02-50-4C-00-00-01", "pump"}}) {
        const CtlResult refused = Ctl(change);
        EXPECT_EQ(refused.exitCode, 1) << change[1];
        EXPECT_NE(refused.err.find(holder), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("nothing was changed"), std::string::npos) << refused.err;
    }
    ExpectThePortTableAsItWas();
    EXPECT_NE(access(DeviceNameFileName, F_OK), 0);
    EXPECT_TRUE(VirtualPortExists("COM5"));
    EXPECT_FALSE(VirtualPortExists("COM6"));
    const CtlResult listed = Ctl({"ports"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("COM5"), std::string::npos) << listed.out;

    ChildProcess second;
    ASSERT_TRUE(second.Start({BuiltProgram("answered_pelrin")}));
    std::string box;
    ASSERT_TRUE(second.WaitForLine("box: ", 60000, &box));
    EXPECT_NE(box.find("另一个PELRIN窗口（进程号 " + std::to_string(window.Pid()) + "）"),
              std::string::npos)
        << box;
    EXPECT_NE(box.find(m_data.Path()), std::string::npos) << box;
    EXPECT_EQ(ExitStatus(second), 1);
    ExpectThePortTableAsItWas();
    EXPECT_TRUE(LockedBy(window.Pid(), "pelrin"));

    // The kernel lets go of the lock with the window, however it ends.
    window.Stop(SIGKILL);
    const CtlResult added = Ctl({"port", "add", "COM6", "--server", "--port", "4006"});
    EXPECT_EQ(added.exitCode, 0) << added.err;
}

TEST_F(CtlWindowLock, TheWindowsBridgeIsListedAsTheWindows)
{
    // The window that starts the bridge of its first port from the port list.
    ChildProcess window;
    ASSERT_TRUE(window.Start({BuiltProgram("display_loss_pelrin")}));
    std::string line;
    ASSERT_TRUE(window.WaitForLine("bridge ", 60000, &line));
    const std::string bridge = line.substr(line.find(' ') + 1);
    ASSERT_NE(bridge, "0");
    // The bridge takes its device's lock as it starts, a moment after the window has it.
    const std::string shown = "TCP client  exists  window " + bridge;
    CtlResult listed;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    do {
        listed = Ctl({"ports"});
    } while (listed.out.find(shown) == std::string::npos && Clock::now() < deadline);
    EXPECT_NE(listed.out.find(shown), std::string::npos) << listed.out;
}

} // namespace
