// The system's driver wrappers against the real libpelrin-vspdctl.so and vspbusd.
#include "vports/VirtualPairDriver.h"

#include "tests/support/BusSession.h"
#include "tests/support/TempDir.h"
#include "vports/VComFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

// Only the third character changes, to N, and the digits stay: COM255 gives CON255. A name shorter
// than three characters has no peer and gives an empty string.
TEST(PeerNameTest, ReplacesTheThirdCharacter)
{
    const struct
    {
        const char* port;
        const char* peer;
    } cases[] = {{"COM5", "CON5"}, {"COM12", "CON12"}, {"COM255", "CON255"},
                 {"ABC", "ABN"},   {"AB", ""},         {"", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(peerName(c.port), c.peer) << c.port;
    }
}

// Each test gets a session and a daemon of its own, so pairs do not carry over. If the daemon does
// not start, the assertion in SetUp keeps the test body from running.
class VirtualPairDriverTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_bus.StartDaemon()); }
    BusSession m_bus;
};

TEST_F(VirtualPairDriverTest, CreateQueryListDelete)
{
    ASSERT_TRUE(CreateVirtualPair("COM5", peerName("COM5")));
    // The pair already exists, so creating it again must fail and leave it in place, as the next
    // checks show.
    EXPECT_FALSE(CreateVirtualPair("COM5", "CON5"));
    EXPECT_TRUE(VirtualPortExists("COM5"));
    EXPECT_TRUE(VirtualPortExists("CON5"));
    EXPECT_FALSE(VirtualPortExists("COM6"));
    // An overlong name and one outside ASCII must simply be reported as absent.
    EXPECT_FALSE(VirtualPortExists(std::string(200, 'C')));
    EXPECT_FALSE(VirtualPortExists("\xb4\xae\xbf\xda"));

    // A wrong count beforehand shows that the listing replaces it and does not add to it.
    BusPortCount = 99;
    ASSERT_TRUE(ListBusPorts());
    // One pair counts as two ports, its two ends.
    ASSERT_EQ(BusPortCount, 2);
    EXPECT_EQ(BusPortNames[0], "COM5");
    EXPECT_EQ(BusPortNames[1], "CON5");

    EXPECT_TRUE(DeleteVirtualPair("COM5"));
    // The first call removed both ends, so there is nothing left to delete.
    EXPECT_FALSE(DeleteVirtualPair("COM5"));
    EXPECT_FALSE(VirtualPortExists("COM5"));
    ASSERT_TRUE(ListBusPorts());
    EXPECT_EQ(BusPortCount, 0);
}

// 60 pairs, COM100 to COM159, make 120 names. They are compared as sets, so the order of the
// listing does not matter.
TEST_F(VirtualPairDriverTest, AListLongerThanTheFirstBufferIsReadWhole)
{
    std::set<std::string> expected;
    for (int n = 100; n < 160; ++n) {
        const std::string port = "COM" + std::to_string(n);
        ASSERT_TRUE(CreateVirtualPair(port, peerName(port))) << port;
        expected.insert(port);
        expected.insert(peerName(port));
    }
    ASSERT_TRUE(ListBusPorts());
    ASSERT_EQ(BusPortCount, 120);
    // BusPortCount says how many entries of BusPortNames are valid, so the range stops there and
    // not at the container's end.
    const std::set<std::string> listed(BusPortNames.begin(), BusPortNames.begin() + BusPortCount);
    EXPECT_EQ(listed, expected);
}

TEST_F(VirtualPairDriverTest, LoadingVComInfKeepsOnlyThePortsTheDriverKnows)
{
    ASSERT_TRUE(CreateVirtualPair("COM3", "CON3"));
    ASSERT_TRUE(CreateVirtualPair("COM5", "CON5"));
    TempDir dir;
    const std::string path = dir.File("VCom.inf");
    PortTable written;
    // Entries go in at the head of the list, so inserting COM5, COM4, COM3 writes them to the file
    // as COM3, COM4, COM5. Loading inserts them in that order and ends with COM5 at the head; COM4
    // is left out because it has no pair on the bus.
    for (const char* name : {"COM5", "COM4", "COM3"}) {
        auto entry = std::make_unique<VirtualPortEntry>();
        std::strcpy(entry->portName, name);
        written.InsertPortEntry(std::move(entry));
    }
    ASSERT_TRUE(SavePortTable(written, path)); // file order COM3, COM4, COM5
    PortTable table;
    LoadPortTable(table, path);
    ASSERT_EQ(table.Count(), 2);
    EXPECT_STREQ(table.Head()->portName, "COM5");
    EXPECT_STREQ(table.Head()->next->portName, "COM3");
}

// The library's trace of every request it sends while work runs (VSPDCTL_DEBUG on
// standard error, which is a file for that time).
std::string DriverRequestsDuring(const std::function<void()>& work)
{
    TempDir dir;
    const std::string path = dir.File("trace");
    // Keeps the real standard error so that it can be put back after work has run; the redirection
    // and the variable affect the whole process meanwhile.
    const int saved = dup(STDERR_FILENO);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    dup2(file, STDERR_FILENO);
    close(file);
    setenv("VSPDCTL_DEBUG", "1", 1);
    work();
    unsetenv("VSPDCTL_DEBUG");
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::ifstream in(path);
    std::string requests;
    for (std::string line; std::getline(in, line);) {
        // Keeps just the request lines and drops their 12-character prefix: "vspdctl: -> list"
        // becomes "list".
        if (line.rfind("vspdctl: -> ", 0) == 0) {
            requests += line.substr(12) + "\n";
        }
    }
    return requests;
}

TEST_F(VirtualPairDriverTest, ATableOf200PortsIsCheckedWithOneListingOfTheBus)
{
    TempDir dir;
    const std::string path = dir.File("VCom.inf");
    PortTable written;
    std::set<std::string> expected;
    // COM3 to COM204 are 202 records; without the two that get no pair, 200 remain to be loaded.
    for (int n = 3; n < 205; ++n) {
        const std::string port = "COM" + std::to_string(n);
        // Two ports of the file are no longer on the bus, one of them the first record.
        if (n != 3 && n != 100) {
            ASSERT_TRUE(CreateVirtualPair(port, peerName(port))) << port;
            expected.insert(port);
        }
        auto entry = std::make_unique<VirtualPortEntry>();
        std::strcpy(entry->portName, port.c_str());
        written.InsertPortEntry(std::move(entry));
    }
    ASSERT_TRUE(SavePortTable(written, path));
    PortTable table;
    // A single "list" is the whole trace: asking about each port separately would add a line per
    // record.
    EXPECT_EQ(DriverRequestsDuring([&] { LoadPortTable(table, path); }), "list\n");
    std::set<std::string> loaded;
    for (const VirtualPortEntry* e = table.Head(); e; e = e->next) {
        loaded.insert(e->portName);
    }
    EXPECT_EQ(table.Count(), 200);
    EXPECT_EQ(loaded, expected);

    // A file without records asks nothing.
    ASSERT_TRUE(SavePortTable(PortTable(), path));
    PortTable none;
    EXPECT_EQ(DriverRequestsDuring([&] { LoadPortTable(none, path); }), "");
    EXPECT_EQ(none.Count(), 0);
}

TEST(VirtualPairDriverNoDaemonTest, TheDriverIsStartedOnDemandAndKeepsItsPairs)
{
    BusSession bus;
    ASSERT_TRUE(CreateVirtualPair("COM7", "CON7"));
    // SIGKILL gives the daemon no chance to save anything on its way out, so the pair must already
    // have been stored when it was created.
    ASSERT_TRUE(bus.StopDaemon(SIGKILL));
    // The query itself has to bring up a new daemon, which then knows the pair from before.
    EXPECT_TRUE(VirtualPortExists("COM7"));
    EXPECT_GT(bus.DaemonPid(), 0);
}

TEST(VirtualPairDriverNoDaemonTest, TheDaemonsPidIsTheRunningOneStartedWhenNoneRuns)
{
    BusSession bus;
    pid_t pid = 0;
    std::string error;
    // No daemon runs yet, so this call starts one. After the kill below the same call must replace
    // the old pid, still held in the variable, with the new daemon's.
    ASSERT_TRUE(VirtualBusDaemon(pid, &error)) << error;
    EXPECT_EQ(pid, bus.DaemonPid());
    ASSERT_TRUE(bus.StopDaemon(SIGKILL));
    ASSERT_TRUE(VirtualBusDaemon(pid, &error)) << error;
    EXPECT_EQ(pid, bus.DaemonPid());
}

} // namespace
