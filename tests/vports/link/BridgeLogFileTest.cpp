/*
 * Checks the bridge log on real files in a temporary directory. A port name is first turned into a
 * path, lines are then appended, and the file is read back whole to judge its bytes, mode bits and
 * size. The tests pin a fixed stamp of 20 bytes before each line, so offsets are counted from
 * there.
 */
#include "vports/BridgeLogFile.h"

#include "core/AtomicFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

TEST(BridgeLogFile, PathIsTheStateDirectoryAndOnlyPortNamesPass)
{
    TempDir dir;
    const char* saved = std::getenv("XDG_STATE_HOME");
    // The value is copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string keep = saved ? saved : "";
    setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
    EXPECT_EQ(BridgeLogFile::PathFor("COM5"), dir.File("pelrin/COM5.log"));
    for (const char* bad : {"", "../x", "COM/5", "CO", "COM 5"}) {
        EXPECT_EQ(BridgeLogFile::PathFor(bad), "") << bad;
    }
    // A relative value is no state directory: the home's default is used instead.
    setenv("XDG_STATE_HOME", "relative", 1);
    EXPECT_EQ(BridgeLogFile::PathFor("COM5"),
              std::string(std::getenv("HOME")) + "/.local/state/pelrin/COM5.log");
    if (saved) {
        setenv("XDG_STATE_HOME", keep.c_str(), 1);
    } else {
        unsetenv("XDG_STATE_HOME");
    }
}

TEST(BridgeLogFile, LinesAreStampedAndTheFolderIsTheUsersAlone)
{
    TempDir dir;
    BridgeLogFile log(dir.File("state/pelrin/COM5.log"));
    ASSERT_TRUE(log.Append("COM5：已连接 127.0.0.1:4001", 0));
    ASSERT_TRUE(log.Append("second", 0));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(log.Path(), text));
    // The stamp is local time; its shape is what counts.
    ASSERT_EQ(text.size(), 2 * 20 + std::string("COM5：已连接 127.0.0.1:4001\nsecond\n").size());
    EXPECT_EQ(text.substr(4, 1) + text.substr(7, 1) + text.substr(13, 1), "--:");
    EXPECT_EQ(text.substr(20, text.find('\n') - 20), "COM5：已连接 127.0.0.1:4001");
    struct stat st
    {
    };
    ASSERT_EQ(stat(dir.File("state/pelrin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(log.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(BridgeLogFile, AFullFileLosesItsOlderHalfAtALineBoundary)
{
    TempDir dir;
    BridgeLogFile log(dir.File("COM5.log"));
    const std::string filler(99, 'x');
    int written = 0;
    // A line takes at most 20 + 4 + 1 + 99 + 1 = 125 bytes, so 6000 come to about 749 kB.
    for (; written < 6000; ++written) {
        ASSERT_TRUE(log.Append(std::to_string(written) + " " + filler, 0));
    }
    std::string text;
    ASSERT_TRUE(ReadWholeFile(log.Path(), text));
    EXPECT_LE(text.size(), BridgeLogFile::MaxBytes);
    // Cutting at a line boundary may drop part of one more line, under 125 bytes; 200 leaves room
    // for it.
    EXPECT_GE(text.size(), BridgeLogFile::MaxBytes / 2 - 200);
    // Whole lines only, the newest last.
    EXPECT_EQ(text.substr(19, 1), " ");
    EXPECT_EQ(text.back(), '\n');
    // The search starts before the final newline, otherwise it would find that one and yield an
    // empty line.
    const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_EQ(last.substr(20), std::to_string(written - 1) + " " + filler + "\n");
}

TEST(BridgeLogFile, AFolderInThePlaceOfTheFileIsAnErrorNotACrash)
{
    TempDir dir;
    // A directory can't be opened for writing, not even by root, so the failure doesn't depend on
    // who runs the test.
    ASSERT_EQ(mkdir(dir.File("COM5.log").c_str(), 0700), 0);
    BridgeLogFile log(dir.File("COM5.log"));
    std::string error;
    EXPECT_FALSE(log.Append("x", 0, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
