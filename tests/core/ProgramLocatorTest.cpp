/*
 * Checks where helper programs and libraries are looked for: a given directory, PATH, or the
 * folders of a build tree or installed prefix. Each test builds small trees in temporary
 * directories and points PATH at what it needs. PATH and the working directory belong to the whole
 * process, so they are put back for the tests that follow.
 */
#include "core/ProgramLocator.h"

#include "core/InstallLayout.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void MakeExecutable(const std::filesystem::path& path)
{
    // The temporary stream closes at the end of this statement. A file made this way has no
    // execute bits, hence the chmod.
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
    // Copied into a string because setenv may invalidate what getenv returned.
    const std::string savedPath = std::getenv("PATH");
    // Gives ".::" before the old value: a dot and an empty entry, both of which mean the working
    // directory in PATH.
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
    // "tool" exists in both places, so this shows the order; "other" exists on PATH alone and
    // shows the fallback.
    EXPECT_EQ(locate::ProgramFrom(beside.Path(), "tool"), beside.File("tool"));
    EXPECT_EQ(locate::ProgramFrom(beside.Path(), "other"), onPath.File("other"));
    EXPECT_EQ(locate::ProgramFrom(beside.Path(), "../tool"), "");
    setenv("PATH", savedPath.c_str(), 1);
}

// The programs and the libraries find each other from either folder, in a build tree
// (bin/ beside lib/) and in an installed prefix (bin/ and lib/<triplet> on Debian).
TEST(ProgramLocator, FindsProgramsAndLibrariesAcrossBothLayouts)
{
    for (const std::string& libraryDir :
         {std::string("../lib"), std::string(pelrin::layout::LibraryDirFromBin)}) {
        SCOPED_TRACE(libraryDir);
        TempDir prefix;
        const std::filesystem::path bin = prefix.File("bin");
        // Turns "bin/../lib" into "lib", so the expected strings below contain no "..".
        const std::filesystem::path lib = (bin / libraryDir).lexically_normal();
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(lib);
        MakeExecutable(bin / "vspbusd-test-only");
        std::ofstream(lib / "libtest-only.so.1") << "";
        const std::string savedPath = std::getenv("PATH");
        // With nothing on PATH, a hit can come from the folder layout alone.
        setenv("PATH", "/nonexistent", 1);
        EXPECT_EQ(locate::ProgramForLibrary(lib, "vspbusd-test-only"),
                  (bin / "vspbusd-test-only").string());
        EXPECT_EQ(locate::LibraryFrom(bin, "libtest-only.so.1"),
                  (lib / "libtest-only.so.1").string());
        // A library that is not found comes back as its bare name, unlike a program, which gives
        // an empty string.
        EXPECT_EQ(locate::LibraryFrom(bin, "libmissing.so.1"), "libmissing.so.1");
        setenv("PATH", savedPath.c_str(), 1);
    }
}

} // namespace
