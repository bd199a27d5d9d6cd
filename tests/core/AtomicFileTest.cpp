/*
 * Writes files into a temporary directory and reads them back to check that a save replaces the
 * whole file or leaves the old one untouched. Failures are provoked through directory permissions
 * and a missing directory, and must return false with a message.
 */
#include "core/AtomicFile.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(AtomicFile, ReplacesWholeFileAndLeavesNoTemporary)
{
    TempDir dir;
    const std::string path = dir.File("VCom.inf");
    // The first content is the longer one, so a file overwritten in place would show its old tail.
    ASSERT_TRUE(WriteFileAtomically(path, std::string(200, 'a')));
    ASSERT_TRUE(WriteFileAtomically(path, "short"));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "short");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(AtomicFile, EmptyContentGivesEmptyFile)
{
    TempDir dir;
    ASSERT_TRUE(WriteFileAtomically(dir.File("x"), ""));
    EXPECT_EQ(std::filesystem::file_size(dir.File("x")), 0u);
}

TEST(AtomicFile, FailureIsReportedAndOldFileKept)
{
    TempDir dir;
    const std::string path = dir.File("namecom.inf");
    ASSERT_TRUE(WriteFileAtomically(path, "old"));
    if (geteuid() == 0) {
        GTEST_SKIP() << "root ignores directory permissions";
    }
    // Without write permission on the directory no temporary can be created in it, though the file
    // itself is still writable.
    chmod(dir.Path().c_str(), 0500);
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(path, "new", &error));
    // Restored before the checks, as a failing ASSERT would return and leave the directory locked.
    chmod(dir.Path().c_str(), 0700);
    EXPECT_NE(error.find("namecom.inf"), std::string::npos);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "old");
}

TEST(AtomicFile, WriteIntoMissingDirectoryFails)
{
    TempDir dir;
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(dir.File("no/such/file"), "x", &error));
    EXPECT_FALSE(error.empty());
}

} // namespace

namespace {

TEST(AtomicFile, PrivateFileIsOwnerOnlyWhateverTheUmask)
{
    TempDir dir;
    const std::string path = dir.File("secret");
    // With a umask of 0 no bits are masked out, so the 0600 must come from the writer itself.
    const mode_t old = umask(0);
    const bool written = WritePrivateFileAtomically(path, "pw");
    // The umask belongs to the whole process, so it is put back before anything can return.
    umask(old);
    ASSERT_TRUE(written);
    struct stat st
    {
    };
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "pw");
}

} // namespace
