#include "core/ProgramLocator.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void MakeExecutable(const std::string& path)
{
    std::ofstream(path) << "#!/bin/sh\n";
    chmod(path.c_str(), 0755);
}

TEST(ProgramLocator, NeverFindsProgramsInTheWorkingDirectory)
{
    TempDir dir;
    MakeExecutable(dir.File("com2tcp-test-only"));
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    const std::string savedPath = std::getenv("PATH");
    setenv("PATH", (std::string(".:") + ":" + savedPath).c_str(), 1);
    const std::string found = locate::Program("com2tcp-test-only");
    setenv("PATH", savedPath.c_str(), 1);
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(found, "");
}

TEST(ProgramLocator, PrefersTheGivenDirectoryThenPath)
{
    TempDir beside;
    TempDir onPath;
    MakeExecutable(beside.File("tool"));
    MakeExecutable(onPath.File("tool"));
    MakeExecutable(onPath.File("other"));
    const std::string savedPath = std::getenv("PATH");
    setenv("PATH", onPath.Path().c_str(), 1);
    EXPECT_EQ(locate::ProgramFrom(beside.Path(), "tool"), beside.File("tool"));
    EXPECT_EQ(locate::ProgramFrom(beside.Path(), "other"), onPath.File("other"));
    EXPECT_EQ(locate::ProgramFrom(beside.Path(), "../tool"), "");
    setenv("PATH", savedPath.c_str(), 1);
}

} // namespace
