/*
 * Exercises the log file of a port on a real file system, inside a temporary directory made for
 * each case. Append is given a text and a time, and the tests then read the file back to check the
 * stamp, the permissions and what is left once the file has been cut to its newer half. Other
 * cases put a link, a FIFO or a folder at the path beforehand and expect Append to fail with an
 * error text.
 */
#include "vports/BridgeLogFile.h"

#include "core/AtomicFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(BridgeLogFile, PathIsTheStateDirectoryAndOnlyPortNamesPass)
{
    TempDir dir;
    const char* saved = std::getenv("XDG_STATE_HOME");
    // The value is copied because setenv may invalidate the pointer getenv returned. After that,
    // saved only tells whether the variable was set at all.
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
    // The environment belongs to the whole process, so it is put back for later tests, with unset
    // kept apart from set but empty.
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
    // Only the group and other bits are checked here, whereas the folder must have exactly 0700.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(BridgeLogFile, AFullFileLosesItsOlderHalfAtALineBoundary)
{
    TempDir dir;
    BridgeLogFile log(dir.File("COM5.log"));
    const std::string filler(99, 'x');
    int written = 0;
    // A four-digit line takes 20 + 4 + 1 + 99 + 1 = 125 bytes, so about 749,000 bytes are appended
    // in all.
    for (; written < 6000; ++written) {
        ASSERT_TRUE(log.Append(std::to_string(written) + " " + filler, 0));
    }
    std::string text;
    ASSERT_TRUE(ReadWholeFile(log.Path(), text));
    EXPECT_LE(text.size(), BridgeLogFile::MaxBytes);
    // A cut that falls inside a line also drops the rest of that line, so the file may end up a
    // little under half; 200 bytes is more than one line here.
    EXPECT_GE(text.size(), BridgeLogFile::MaxBytes / 2 - 200);
    // Whole lines only, the newest last.
    EXPECT_EQ(text.substr(19, 1), " ");
    EXPECT_EQ(text.back(), '\n');
    // The search starts before the final newline, so it finds the one that ends the line before
    // the last.
    const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_EQ(last.substr(20), std::to_string(written - 1) + " " + filler + "\n");
}

TEST(BridgeLogFile, AFileOverTheBoundKeepsItsNewerHalfInWholeLines)
{
    // Just over the bound, as a long-running port leaves it, and far over it, as a file
    // grown by something else would be: the newer half of a full file stays.
    for (const std::size_t size : {std::size_t{262119}, std::size_t{660000}}) {
        TempDir dir;
        const std::string path = dir.File("COM5.log");
        std::string old;
        for (int i = 0; old.size() < size - 64; ++i) {
            // The number of dots runs from 0 to 36, so line ends fall at uneven offsets.
            old += "2027-01-02 09:00:00 COM5: line " + std::to_string(i) +
                   std::string(static_cast<std::size_t>(i % 37), '.') + "\n";
        }
        // Pads the text to exactly size bytes with one last line. The loop must leave old shorter
        // than size, or this unsigned subtraction would wrap.
        old += std::string(size - 1 - old.size(), 'y') + "\n";
        ASSERT_TRUE(WritePrivateFileAtomically(path, old));

        BridgeLogFile log(path);
        ASSERT_TRUE(log.Append("COM5：已连接 127.0.0.1:4001", 0));
        std::string text;
        ASSERT_TRUE(ReadWholeFile(path, text));
        // The expected cut: half of the file, or further on if more than MaxBytes / 2 would
        // remain. The two are equal at a size of MaxBytes, and above it the second one wins.
        std::size_t lineStart = std::max(size / 2, size - BridgeLogFile::MaxBytes / 2);
        // A cut right after a newline already starts a line and loses nothing more. Otherwise the
        // broken line goes; the search succeeds because old ends in a newline.
        if (old[lineStart - 1] != '\n') {
            lineStart = old.find('\n', lineStart) + 1;
        }
        const std::string added = text.substr(text.rfind('\n', text.size() - 2) + 1);
        EXPECT_EQ(added.substr(20), "COM5：已连接 127.0.0.1:4001\n") << size;
        EXPECT_EQ(text.substr(0, text.size() - added.size()), old.substr(lineStart)) << size;
        EXPECT_LE(text.size(), BridgeLogFile::MaxBytes / 2 + added.size()) << size;
        struct stat st
        {
        };
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u);
    }
}

TEST(BridgeLogFile, ALinkAtThePathIsRefusedAndItsTargetLeftAlone)
{
    // A small target would take the line, a large one would be cut: neither may change.
    for (const std::size_t targetSize : {std::size_t{10}, std::size_t{660000}}) {
        TempDir dir;
        const std::string target = dir.File("precious");
        const std::string bytes(targetSize, 'p');
        ASSERT_TRUE(WriteFileAtomically(target, bytes));
        ASSERT_EQ(symlink(target.c_str(), dir.File("COM5.log").c_str()), 0);

        BridgeLogFile log(dir.File("COM5.log"));
        std::string error;
        EXPECT_FALSE(log.Append("x", 0, &error)) << targetSize;
        EXPECT_EQ(error, dir.File("COM5.log") + ": is a symbolic link");
        std::string text;
        ASSERT_TRUE(ReadWholeFile(target, text));
        EXPECT_EQ(text, bytes) << targetSize;
        struct stat st
        {
        };
        // Needs lstat, as stat would follow the link and describe the target. The link must still
        // be there, not replaced by a new file.
        ASSERT_EQ(lstat(dir.File("COM5.log").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
}

TEST(BridgeLogFile, AFifoAtThePathIsRefusedWithoutWaitingForAReader)
{
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("COM5.log").c_str(), 0600), 0);
    BridgeLogFile log(dir.File("COM5.log"));
    std::string error;
    // Opening a FIFO for writing normally blocks until a reader comes, and there is none here, so
    // a blocking open would hang the test rather than fail it.
    EXPECT_FALSE(log.Append("x", 0, &error));
    EXPECT_EQ(error, dir.File("COM5.log") + ": not a regular file");
}

TEST(BridgeLogFile, AFolderInThePlaceOfTheFileIsAnErrorNotACrash)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("COM5.log").c_str(), 0700), 0);
    BridgeLogFile log(dir.File("COM5.log"));
    std::string error;
    EXPECT_FALSE(log.Append("x", 0, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
