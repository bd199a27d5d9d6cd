// The data-file helpers: the bounded regular-file reader, saves through links, the
// clean-up of killed saves' temporaries and keeping damaged files.
#include "core/AtomicFile.h"
#include "core/DamagedFile.h"
#include "core/RegularFile.h"
#include "core/StaleTemporaries.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Sorted, because a directory is listed in no particular order and the tests compare whole lists.
std::vector<std::string> Names(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(directory)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A failed read is recorded but does not stop the test; the caller then compares an empty string.
std::string Contents(const std::string& path)
{
    std::string bytes;
    EXPECT_EQ(ReadRegularFile(path, 1 << 20, bytes), FileRead::Read) << path;
    return bytes;
}

struct ReadCase
{
    const char* name;
    // Puts the object under test at the path; the directory is passed too for cases that need a
    // second file beside it.
    std::function<void(const TempDir&, const std::string& path)> make;
    FileRead expected;
};

class ReadRegularFileCase : public testing::TestWithParam<ReadCase>
{
};

// Each refusal comes at once: nothing blocks on a FIFO without a writer or reads
// /dev/zero until memory runs out.
TEST_P(ReadRegularFileCase, ReadsOnlyBoundedRegularFiles)
{
    TempDir dir;
    const std::string path = dir.File("namecom.inf");
    GetParam().make(dir, path);
    // Starts with text so that the check for an empty result after a refusal proves the reader
    // cleared it.
    std::string bytes = "old";
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    // The limit is inclusive: a file of 100 bytes is read, one of 101 is too large.
    const FileRead result = ReadRegularFile(path, 100, bytes, &error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(result, GetParam().expected) << error;
    if (result == FileRead::Read) {
        EXPECT_EQ(bytes, std::string(100, 'n'));
    } else {
        EXPECT_TRUE(bytes.empty());
        EXPECT_NE(error.find("namecom.inf"), std::string::npos) << error;
    }
}

// Fills the file with the letter the reading tests expect back. It returns void because ASSERT
// macros need that.
void WriteBytes(const std::string& path, std::size_t size)
{
    ASSERT_TRUE(WriteFileAtomically(path, std::string(size, 'n')));
}

// Links are followed first and the type of what they lead to is judged: a link to a plain file is
// read, one to a device is refused, and one that leads nowhere counts as missing, like no file at
// all.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadRegularFileCase,
    testing::Values(
        ReadCase{"regular", [](const TempDir&, const std::string& p) { WriteBytes(p, 100); },
                 FileRead::Read},
        ReadCase{"linkToRegular",
                 [](const TempDir& d, const std::string& p) {
                     WriteBytes(d.File("real"), 100);
                     // The link text is relative and resolves in the link's own directory, where
                     // the real file lies.
                     fs::create_symlink("real", p);
                 },
                 FileRead::Read},
        ReadCase{"missing", [](const TempDir&, const std::string&) {}, FileRead::Missing},
        ReadCase{"danglingLink",
                 [](const TempDir&, const std::string& p) { fs::create_symlink("gone", p); },
                 FileRead::Missing},
        ReadCase{
            "fifo",
            [](const TempDir&, const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
            FileRead::NotRegular},
        ReadCase{"linkToDevZero",
                 [](const TempDir&, const std::string& p) { fs::create_symlink("/dev/zero", p); },
                 FileRead::NotRegular},
        ReadCase{"directory", [](const TempDir&, const std::string& p) { fs::create_directory(p); },
                 FileRead::NotRegular},
        ReadCase{"oneByteTooLarge",
                 [](const TempDir&, const std::string& p) { WriteBytes(p, 101); },
                 FileRead::TooLarge}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(SaveThroughLink, ReplacesTheTargetInItsDirectoryAndKeepsTheLink)
{
    TempDir dir;
    fs::create_directories(dir.File("data/real"));
    // A chain: a relative link to a link in another directory, relative to that one.
    const std::string target = dir.File("data/real/names.bin");
    WriteBytes(target, 3);
    fs::create_symlink("names.bin", dir.File("data/real/current"));
    fs::create_directory(dir.File("work"));
    fs::create_symlink("../data/real/current", dir.File("work/namecom.inf"));

    ASSERT_TRUE(WriteFileAtomically(dir.File("work/namecom.inf"), "new bytes"));
    EXPECT_TRUE(fs::is_symlink(dir.File("work/namecom.inf")));
    EXPECT_TRUE(fs::is_symlink(dir.File("data/real/current")));
    EXPECT_EQ(Contents(target), "new bytes");
    // Neither directory may hold a leftover temporary, and the link must not have been replaced by
    // a plain file.
    EXPECT_EQ(Names(dir.File("work")), std::vector<std::string>{"namecom.inf"});
    EXPECT_EQ(Names(dir.File("data/real")), (std::vector<std::string>{"current", "names.bin"}));
}

TEST(SaveThroughLink, ADanglingLinkCreatesItsTarget)
{
    TempDir dir;
    // The link exists but its target does not, so the save has to create the file under the
    // target's name.
    fs::create_symlink("VCom.real", dir.File("VCom.inf"));
    ASSERT_TRUE(WriteFileAtomically(dir.File("VCom.inf"), "ports"));
    EXPECT_TRUE(fs::is_symlink(dir.File("VCom.inf")));
    EXPECT_EQ(Contents(dir.File("VCom.real")), "ports");
}

TEST(SaveThroughLink, ALinkLoopFailsAndSaysSo)
{
    TempDir dir;
    // Each link leads to the other, so following them never reaches a file.
    fs::create_symlink("b", dir.File("a"));
    fs::create_symlink("a", dir.File("b"));
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(dir.File("a"), "x", &error));
    EXPECT_NE(error.find("symbolic links"), std::string::npos) << error;
}

// A process that holds a file open, as a save does until it renames its temporary;
// killed, it leaves the file as a killed save does.
class Holder
{
public:
    // Returns only after the child has reported that the file is open. Without that wait a
    // clean-up could run first and find the file unused or not yet there.
    explicit Holder(const std::string& path)
    {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        m_pid = fork();
        if (m_pid == 0) {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
            (void)!write(ready[1], fd >= 0 ? "y" : "n", 1);
            // The child must never leave this loop, or it would go on running the tests as a
            // second copy of the process.
            for (;;) {
                pause();
            }
        }
        // With the parent's copy of the write end closed, the read below ends if the child dies
        // early instead of waiting forever.
        close(ready[1]);
        char answer = 0;
        EXPECT_EQ(read(ready[0], &answer, 1), 1);
        EXPECT_EQ(answer, 'y');
        close(ready[0]);
    }
    ~Holder() { Kill(); }

    void Kill()
    {
        // The guard matters after a failed fork too: kill() with -1 would signal every process the
        // user may signal. It also makes a second call, such as the destructor's, do nothing.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            // Waits until the child is really gone and its file closed, so that a clean-up right
            // afterwards sees the file as unused.
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
};

// A temporary is recognised by the file's name, a dot and exactly six letters or digits. It must
// also be a plain file that no process holds open; each name in the list breaks one of these
// conditions.
TEST(StaleTemporaries, RemovesOnlyOurUnusedTemporaries)
{
    TempDir dir;
    const std::string path = dir.File("VCom.inf");
    WriteBytes(path, 80);
    const std::vector<std::string> kept = {
        "VCom.inf",
        "VCom.inf.abc12",   // five characters
        "VCom.inf.abc1234", // seven
        "VCom.inf.ab-123",  // not mkostemp's letters
        "VCom.inf.damaged-20260101-120000",
        "namecom.inf.Ab12Cd", // another file's
        "VCom.inf.Dir123",    // a directory
        "VCom.inf.Lnk123",    // a link
        "VCom.inf.Open12",    // still being written
    };
    for (const char* stale : {"VCom.inf.Ab12Cd", "VCom.inf.zzzzzz", "VCom.inf.000000"}) {
        WriteBytes(dir.File(stale), 10);
    }
    // Two names are skipped here: the data file exists already, and the one still being written is
    // created by the holder below.
    for (const std::string& name : kept) {
        if (name == "VCom.inf.Dir123") {
            fs::create_directory(dir.File(name));
        } else if (name == "VCom.inf.Lnk123") {
            fs::create_symlink("VCom.inf", dir.File(name));
        } else if (name != "VCom.inf" && name != "VCom.inf.Open12") {
            WriteBytes(dir.File(name), 10);
        }
    }
    // Must be alive during the first clean-up, as only its open file protects a name that
    // otherwise matches.
    Holder writer(dir.File("VCom.inf.Open12"));

    EXPECT_EQ(RemoveStaleTemporaries(path), 3u);
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(dir.Path()), expected);

    // Killed, the writer's temporary is stale too.
    writer.Kill();
    EXPECT_EQ(RemoveStaleTemporaries(path), 1u);
    EXPECT_FALSE(fs::exists(dir.File("VCom.inf.Open12")));
}

TEST(StaleTemporaries, AlsoBesideTheTargetOfALink)
{
    TempDir dir;
    fs::create_directory(dir.File("real"));
    WriteBytes(dir.File("real/names"), 40);
    WriteBytes(dir.File("real/names.Qw12Er"), 4);
    WriteBytes(dir.File("namecom.inf.Qw12Er"), 4);
    fs::create_symlink("real/names", dir.File("namecom.inf"));
    // One is removed beside the link, under the link's name, and one beside the target, under the
    // target's name.
    EXPECT_EQ(RemoveStaleTemporaries(dir.File("namecom.inf")), 2u);
    EXPECT_EQ(Names(dir.File("real")), std::vector<std::string>{"names"});
}

TEST(StaleTemporaries, AnotherUsersFileStays)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    TempDir dir;
    // The name matches and no process has the file open, so the owner is the only reason left for
    // it to stay.
    WriteBytes(dir.File("VCom.inf.Ot4er5"), 4);
    ASSERT_EQ(chown(dir.File("VCom.inf.Ot4er5").c_str(), 65534, 65534), 0);
    EXPECT_EQ(RemoveStaleTemporaries(dir.File("VCom.inf")), 0u);
    EXPECT_TRUE(fs::exists(dir.File("VCom.inf.Ot4er5")));
}

// The copy is made from the bytes passed in, not from the file, which is why different damage can
// be given later while the file stays unchanged.
TEST(DamagedFile, ACopyIsKeptBesideTheTargetOnceAndTheFileStays)
{
    TempDir dir;
    fs::create_directory(dir.File("real"));
    WriteBytes(dir.File("real/VCom.inf"), 90);
    fs::create_symlink("real/VCom.inf", dir.File("VCom.inf"));
    const std::string damaged(90, 'n');

    std::string kept;
    ASSERT_TRUE(KeepDamagedCopy(dir.File("VCom.inf"), damaged, &kept));
    // The copy goes beside the link's target, not beside the link.
    EXPECT_EQ(fs::path(kept).parent_path(), fs::path(dir.File("real")));
    // rfind() with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(fs::path(kept).filename().string().rfind("VCom.inf.damaged-", 0), 0u) << kept;
    EXPECT_EQ(Contents(kept), damaged);
    EXPECT_EQ(Contents(dir.File("real/VCom.inf")), damaged);

    // The same damage again names the same copy; other damage gets a copy of its own.
    std::string again;
    ASSERT_TRUE(KeepDamagedCopy(dir.File("VCom.inf"), damaged, &again));
    EXPECT_EQ(again, kept);
    std::string other;
    ASSERT_TRUE(KeepDamagedCopy(dir.File("VCom.inf"), "other damage", &other));
    EXPECT_NE(other, kept);
    EXPECT_EQ(Contents(other), "other damage");
    // The file itself and two copies: repeating the same damage added nothing.
    EXPECT_EQ(Names(dir.File("real")).size(), 3u);
}

// Here no content is passed in: the file is moved under its new name, so its full length is kept
// and the old name becomes free.
TEST(DamagedFile, AFileNotReadIsMovedAsideWhole)
{
    TempDir dir;
    WriteBytes(dir.File("namecom.inf"), 1000);
    std::string kept;
    ASSERT_TRUE(MoveDamagedFile(dir.File("namecom.inf"), &kept));
    EXPECT_FALSE(fs::exists(dir.File("namecom.inf")));
    EXPECT_EQ(Contents(kept), std::string(1000, 'n'));
    // A second file in the same second gets a name of its own.
    WriteBytes(dir.File("namecom.inf"), 5);
    std::string second;
    ASSERT_TRUE(MoveDamagedFile(dir.File("namecom.inf"), &second));
    // A repeated name would let the second move replace the first kept file.
    EXPECT_NE(second, kept);
    EXPECT_EQ(Contents(second), std::string(5, 'n'));
}

} // namespace
