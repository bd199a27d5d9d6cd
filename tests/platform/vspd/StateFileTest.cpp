// The recorded pairs when the record is not what it should be: never blocking, never
// unbounded, never silent about what it drops.
#include "platform/vspd/daemon/PairStore.h"
#include "platform/vspd/vspdctl.h"
#include "tests/support/BusSession.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string StateFile(const BusSession& bus)
{
    return bus.StateDir() + "/pairs";
}

// Call it once per bus and before the daemon starts, so a record can be planted first: mkdir fails
// on a folder that exists. A failed ASSERT here leaves only this helper, and the calling test runs
// on.
void MakeStateDir(const BusSession& bus)
{
    ASSERT_EQ(mkdir(bus.StateDir().c_str(), 0700), 0);
}

bool IsFifo(const std::string& path)
{
    struct stat st
    {
    };
    // lstat looks at the path itself, not through a link, and opens nothing: opening a fifo to
    // read could block for want of a writer.
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// A plain read would hang on either one: the fifo has no writer and /dev/zero has no end. The
// second path is a symlink, so the refusal has to look at what the link leads to.
TEST(StateFileTest, AFifoOrADeviceIsRefusedAtOnceAndNeverReplaced)
{
    TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir.File("zero");
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    for (const std::string& path : {fifo, zero}) {
        vspd::PairNames pairs;
        std::string error;
        EXPECT_FALSE(vspd::LoadPairs(path, pairs, nullptr, &error)) << path;
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
        // Saving must fail too, and the checks after the loop show that it left both the fifo and
        // the link in place.
        EXPECT_FALSE(vspd::SavePairs(path, {{"COM5", "CON5"}}, &error)) << path;
    }
    EXPECT_TRUE(IsFifo(fifo));
    char target[64] = {};
    // 9 is the length of "/dev/zero". readlink adds no terminator; the zeroed buffer, with one
    // byte held back, supplies it.
    EXPECT_EQ(readlink(zero.c_str(), target, sizeof target - 1), 9);
    EXPECT_STREQ(target, "/dev/zero");
}

TEST(StateFileTest, AHugeRecordIsRefused)
{
    TempDir dir;
    const std::string path = dir.File("pairs");
    {
        std::ofstream out(path, std::ios::binary);
        const std::string line = "COM5 CON5\n";
        // 10 bytes a line, 2,000,000 in all. The message checked below ties the refusal to size,
        // not to the repeated pair.
        for (int i = 0; i < 200000; ++i) {
            out << line;
        }
    }
    vspd::PairNames pairs;
    std::string error;
    EXPECT_FALSE(vspd::LoadPairs(path, pairs, nullptr, &error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
    // A refused record must not leave part of its pairs behind.
    EXPECT_TRUE(pairs.empty());
}

TEST(StateFileTest, TheDaemonComesUpWithAFifoOrDevZeroAsItsRecord)
{
    for (const bool fifo : {true, false}) {
        BusSession bus;
        MakeStateDir(bus);
        const std::string record = StateFile(bus);
        ASSERT_EQ(fifo ? mkfifo(record.c_str(), 0600) : symlink("/dev/zero", record.c_str()), 0);
        LogPipe log;
        ASSERT_TRUE(bus.StartDaemon(log.WriteEnd())) << (fifo ? "fifo" : "/dev/zero");
        EXPECT_TRUE(log.WaitForLine("not a regular file"));
        // The daemon runs, but a pair it cannot record is refused: the reason reaches the client
        // and no COM5 link remains.
        EXPECT_FALSE(CreatePair("COM5", "CON5"));
        EXPECT_NE(std::string(VspdLastErrorMessage()).find("not a regular file"), std::string::npos)
            << VspdLastErrorMessage();
        EXPECT_NE(access(bus.PortPath("COM5").c_str(), F_OK), 0);
        if (fifo) {
            EXPECT_TRUE(IsFifo(record));
        }
    }
}

TEST(StateFileTest, StaleTemporariesGoAndConflictingPairsAreLogged)
{
    BusSession bus;
    MakeStateDir(bus);
    // The first two have six letters or digits after "pairs." and must go. "pairs.keep" has four
    // and "other.Ab3xYz" another prefix, so both stay.
    for (const char* name : {"pairs.Ab3xYz", "pairs.000000", "pairs.keep", "other.Ab3xYz"}) {
        std::ofstream(bus.StateDir() + "/" + name) << "COM9 CON9\n";
    }
    // Earlier lines win: COM5/CON5 holds both names, so the second line clashes on COM5 and the
    // third on CON5. COM8/CON8 shares no name and is kept.
    std::ofstream(StateFile(bus)) << "COM5 CON5\nCOM5 CON6\nCOM7 CON5\nCOM8 CON8\n";
    LogPipe log;
    ASSERT_TRUE(bus.StartDaemon(log.WriteEnd()));
    EXPECT_TRUE(log.WaitForLine("removed 2 temporary files"));
    EXPECT_TRUE(log.WaitForLine("dropping recorded pair COM5/CON6: COM5"));
    EXPECT_TRUE(log.WaitForLine("dropping recorded pair COM7/CON5: CON5"));
    for (const char* name : {"pairs.Ab3xYz", "pairs.000000"}) {
        EXPECT_NE(access((bus.StateDir() + "/" + name).c_str(), F_OK), 0) << name;
    }
    for (const char* name : {"pairs.keep", "other.Ab3xYz"}) {
        EXPECT_EQ(access((bus.StateDir() + "/" + name).c_str(), F_OK), 0) << name;
    }
    EXPECT_EQ(access(bus.PortPath("COM8").c_str(), F_OK), 0);
    // CON6 stood only in a dropped line, so no port may appear for it.
    EXPECT_NE(access(bus.PortPath("CON6").c_str(), F_OK), 0);
}

} // namespace
