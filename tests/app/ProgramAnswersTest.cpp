// Every program of the system answers --help and --version and exits 0, and refuses an
// unknown option with 2; pelrin does both before it reaches for a display.
#include "core/Version.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Answer
{
    int status = -1;
    std::vector<std::string> lines;
};

// A display that is not there: a program that opened a window would fail, not pass.
const std::vector<std::string> NoDisplay = {"DISPLAY=:65000", "WAYLAND_DISPLAY=none",
                                            "QT_QPA_PLATFORM=xcb"};

Answer RunProgram(const std::string& program, const std::string& argument,
                  const std::vector<std::string>& env = NoDisplay)
{
    Answer answer;
    ChildProcess child;
    if (!child.Start({BuiltProgram(program), argument}, env)) {
        return answer;
    }
    std::string line;
    while (child.WaitForLine("", 20000, &line)) {
        answer.lines.push_back(line);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (child.Running() && std::chrono::steady_clock::now() < deadline) {
        usleep(1000);
    }
    answer.status = child.Stop(SIGKILL);
    return answer;
}

int ExitCode(const Answer& answer)
{
    return WIFEXITED(answer.status) ? WEXITSTATUS(answer.status) : -1;
}

class ProgramAnswers : public testing::TestWithParam<std::string>
{
};

TEST_P(ProgramAnswers, VersionIsTheProjectsOne)
{
    const Answer answer = RunProgram(GetParam(), "--version");
    EXPECT_EQ(ExitCode(answer), 0);
    ASSERT_EQ(answer.lines.size(), 1u);
    EXPECT_EQ(answer.lines[0], GetParam() + " " + pelrin::Version);
}

TEST_P(ProgramAnswers, HelpStartsWithTheUsage)
{
    const Answer answer = RunProgram(GetParam(), "--help");
    EXPECT_EQ(ExitCode(answer), 0);
    ASSERT_FALSE(answer.lines.empty());
    EXPECT_EQ(answer.lines[0].rfind("Usage: " + GetParam(), 0), 0u) << answer.lines[0];
}

TEST_P(ProgramAnswers, UnknownOptionIsAUsageError)
{
    // pelrin knows Qt's options only once its QApplication exists: give it a display.
    const Answer answer = RunProgram(GetParam(), "--no-such-option", {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(ExitCode(answer), 2);
    EXPECT_TRUE(answer.lines.empty()); // the complaint goes to standard error
}

TEST(PelrinAnswers, LanguageOtherThanEnOrZhIsAUsageError)
{
    const Answer answer = RunProgram("pelrin", "--lang=de", {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(ExitCode(answer), 2);
    EXPECT_TRUE(answer.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramAnswers,
                         testing::Values("pelrin", "vsbsetup", "convsim", "vspbusd", "com2tcp",
                                         "pelrinctl"));

} // namespace
