// libsetting used from C through its public header alone, against the emulator.
#include "platform/setting/setting.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ConvsimProcess.h"

#include <chrono>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace {

constexpr int DeviceCount = 3;
// Far above the program's one-second searches: a bound against hangs, not a goal.
constexpr int ProgramDeadlineMs = 20000;

// Waits until the program has exited; its wait status, or -1 when it is still running.
int WaitForExit(ChildProcess& program)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ProgramDeadlineMs);
    while (program.Running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return program.Stop();
}

} // namespace

TEST(SettingFromC, FindsTheEmulatedDevicesWithNothingButTheHeader)
{
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(DeviceCount));
    ChildProcess program;
    ASSERT_TRUE(program.Start({BuiltProgram("setting_from_c")}));

    std::set<std::string> expected;
    for (int i = 0; i < DeviceCount; ++i) {
        expected.insert(ConvsimProcess::MacText(i) + " " + sim.IpText(i) + " " +
                        std::to_string(ConverterTypeRqn2000));
    }
    std::set<std::string> seen;
    std::string line;
    while (program.WaitForLine("", ProgramDeadlineMs, &line) && line.rfind("found ", 0) != 0) {
        seen.insert(line);
    }
    EXPECT_EQ(line, "found " + std::to_string(DeviceCount));
    EXPECT_EQ(seen, expected);
    std::set<std::string> reported;
    while (program.WaitForLine("", ProgramDeadlineMs, &line) &&
           line.rfind("reported 02-", 0) == 0) {
        reported.insert(line.substr(std::string("reported ").size()));
    }
    EXPECT_EQ(line, "reported " + std::to_string(DeviceCount));
    std::set<std::string> macs;
    for (int i = 0; i < DeviceCount; ++i) {
        macs.insert(ConvsimProcess::MacText(i));
    }
    EXPECT_EQ(reported, macs);
    const int status = WaitForExit(program);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
