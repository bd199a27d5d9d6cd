// pelrinctl's port table against a real pair daemon: the ports it adds are the window's
// ports, what the add-port dialog refuses it refuses, and a port in use stays.
#include "core/AtomicFile.h"
#include "core/GbkText.h"
#include "protocols/locks/BridgeLock.h"
#include "tests/cli/CtlRun.h"
#include "tests/support/BusSession.h"
#include "vports/PortOptions.h"
#include "vports/PortTable.h"
#include "vports/VComFile.h"
#include "vports/VirtualPairDriver.h"

#include <gtest/gtest.h>

namespace {

// The fields of a port entry are char arrays of fixed width, so callers pass sizeof of the array
// itself as the width. The result is a string of its own, which makes EXPECT_EQ compare the text
// instead of two addresses.
std::string Text(const char* field, std::size_t width)
{
    return std::string(gbk::FieldText(field, width));
}

// Googletest builds a new fixture object for each test, so each one starts with its own daemon and
// its own empty data folder. The tests look at the result from two sides: pelrinctl runs as a
// child process, while this process asks the driver and reads the table file directly. Both sides
// have to meet the same daemon and the same folder, or the comparisons would mean nothing.
class CtlPort : public testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // daemon.
    void SetUp() override { ASSERT_TRUE(m_bus.StartDaemon()); }

    // Takes args by value because it appends to them before the run.
    CtlResult Ctl(std::vector<std::string> args) const
    {
        // The folder goes behind the test's own arguments: {"port", "delete"} becomes port delete
        // --data-dir and the temporary path. A command line that is wrong on purpose therefore
        // stays wrong in the same way, and no run touches a data folder outside the test.
        args.insert(args.end(), {"--data-dir", m_data.Path()});
        return RunCtl(args);
    }

    std::string PortTableFile() const { return m_data.File(PortTableFileName); }

    // The raw bytes let a test show that a refused command left the file exactly as it was, which
    // a comparison of loaded entries could miss. The read's result is dropped here, so a caller
    // that needs a real table behind the comparison has to check for it, as CtlInvalidAdd does
    // with the size.
    std::string PortTableBytes() const
    {
        std::string bytes;
        (void)ReadWholeFile(PortTableFile(), bytes);
        return bytes;
    }

    BusSession m_bus;
    TempDir m_data;
};

TEST_F(CtlPort, AddedPortsAreListedAndAreTheWindowsPorts)
{
    const CtlResult client = Ctl({"port", "add", "COM5", "--host", "127.0.0.1", "--port", "4001"});
    ASSERT_EQ(client.exitCode, 0) << client.err;
    // For a server, --host is the local address to listen on, while for the client above it is the
    // remote end. The same option therefore lands in localAddress for COM12 and in remoteAddress
    // for COM5, as the checks below follow.
    const CtlResult server =
        Ctl({"port", "add", "COM12", "--server", "--port", "5000", "--host", "127.0.0.9"});
    ASSERT_EQ(server.exitCode, 0) << server.err;
    EXPECT_EQ(client.out, "COM5: added, TCP client of 127.0.0.1:4001\n");
    EXPECT_EQ(server.out, "COM12: added, TCP server on port 5000 (local address 127.0.0.9)\n");

    // The window's loader, asking the driver for each port, as at its start.
    PortTable table;
    const DataFileLoad load = LoadPortTable(table, PortTableFile());
    EXPECT_EQ(load.read, FileRead::Read);
    EXPECT_FALSE(load.Damaged());
    // Fatal, as are the null checks below, because the entries are dereferenced afterwards.
    ASSERT_EQ(table.Count(), 2);
    const VirtualPortEntry* com5 = table.FindPortEntry("COM5");
    ASSERT_NE(com5, nullptr);
    EXPECT_EQ(com5->mode, TcpClient);
    EXPECT_EQ(Text(com5->remoteAddress, sizeof com5->remoteAddress), "127.0.0.1");
    EXPECT_EQ(Text(com5->remotePortText, sizeof com5->remotePortText), "4001");
    // The side a mode does not use holds the text NULL, four letters, and not an empty field. A
    // client has no local side here, and the server below has no remote one.
    EXPECT_EQ(Text(com5->localAddress, sizeof com5->localAddress), "NULL");
    EXPECT_EQ(Text(com5->localPortText, sizeof com5->localPortText), "NULL");
    const VirtualPortEntry* com12 = table.FindPortEntry("COM12");
    ASSERT_NE(com12, nullptr);
    EXPECT_EQ(com12->mode, TcpServer);
    EXPECT_EQ(Text(com12->localAddress, sizeof com12->localAddress), "127.0.0.9");
    EXPECT_EQ(Text(com12->localPortText, sizeof com12->localPortText), "5000");
    EXPECT_EQ(Text(com12->remoteAddress, sizeof com12->remoteAddress), "NULL");
    // Adding COM12 made a pair, and CON12 is its other end, the one a bridge opens.
    EXPECT_TRUE(VirtualPortExists("CON12"));

    // Listed as the window lists them after its start; a pair gone from the driver shows.
    ASSERT_TRUE(DeleteVirtualPair("COM12"));
    const CtlResult listed = Ctl({"ports", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    // COM12 was deleted from the driver alone, so its record is still listed but with its pair
    // missing. An unused address stays the string "NULL" in the JSON, whereas an unused port
    // becomes a real null and a used one a number.
    EXPECT_EQ(listed.out,
              "{\n  \"ports\": [\n"
              "    {\"number\": 1, \"name\": \"COM5\", \"local-ip\": \"NULL\", \"local-port\": "
              "null, \"remote-ip\": \"127.0.0.1\", \"remote-port\": 4001, \"mode\": "
              "\"TCP client\", \"pair\": \"exists\", \"bridge\": \"stopped\", \"bridge-pid\": 0, "
              "\"bridge-service\": \"\", \"link\": null},\n"
              "    {\"number\": 2, \"name\": \"COM12\", \"local-ip\": \"127.0.0.9\", "
              "\"local-port\": 5000, \"remote-ip\": \"NULL\", \"remote-port\": null, "
              "\"mode\": \"TCP server\", \"pair\": \"missing\", \"bridge\": \"stopped\", "
              "\"bridge-pid\": 0, \"bridge-service\": \"\", \"link\": null}\n"
              "  ]\n}\n");
    const CtlResult table2 = Ctl({"ports"});
    ASSERT_EQ(table2.exitCode, 0) << table2.err;
    EXPECT_NE(table2.out.find("NO.  PORT   LOCAL-IP   LOCAL-PORT  REMOTE-IP  REMOTE-PORT  MODE"),
              std::string::npos)
        << table2.out;
    EXPECT_NE(table2.out.find("2    COM12  127.0.0.9  5000        NULL       NULL         TCP "
                              "server  missing  stopped"),
              std::string::npos)
        << table2.out;
}

// One refused command: args is what follows "port add", and errorText is a part of the message
// expected on standard error.
struct InvalidAdd
{
    std::vector<std::string> args;
    int exitCode;
    const char* errorText;
};

// Googletest finds this overload by the parameter's type and prints the arguments with it. Without
// it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const InvalidAdd& add, std::ostream* out)
{
    for (const std::string& arg : add.args) {
        *out << arg << ' ';
    }
}

// CtlPort is a testing::Test already, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class CtlInvalidAdd : public CtlPort, public testing::WithParamInterface<InvalidAdd>
{
};

TEST_P(CtlInvalidAdd, ChangesNothing)
{
    // This pair is made in the driver without a record in the table, so a clash with COM3 or CON3
    // can be noticed only by asking the driver. COM4, added next, stands in both.
    ASSERT_TRUE(CreateVirtualPair("COM3", "CON3"));
    const CtlResult first = Ctl({"port", "add", "COM4", "--host", "127.0.0.1", "--port", "4001"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string before = PortTableBytes();
    // One port makes a file of exactly one record. This also proves that there is something to
    // compare with after the refusal.
    ASSERT_EQ(before.size(), PortRecordSize);
    // The count is read right after a listing that succeeded. The listing is repeated after the
    // refused command, as otherwise the number would be compared with itself.
    ASSERT_TRUE(ListBusPorts());
    const int pairsBefore = BusPortCount;

    std::vector<std::string> args = {"port", "add"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const CtlResult refused = Ctl(args);
    EXPECT_EQ(refused.exitCode, GetParam().exitCode);
    EXPECT_NE(refused.err.find(GetParam().errorText), std::string::npos) << refused.err;
    EXPECT_TRUE(refused.out.empty()) << refused.out;
    EXPECT_EQ(PortTableBytes(), before);
    ASSERT_TRUE(ListBusPorts());
    // This would catch a pair that was created before the refusal and left behind, which the
    // table's bytes alone would not show.
    EXPECT_EQ(BusPortCount, pairsBefore);
}

// Exit code 2 stands for a command that is wrong in itself, 1 for a correct one that meets a name
// in use. The values sit at the edges of the rules: CO has two letters and COM1234567 ten, where 3
// to 9 are allowed. 123456 fails for its six digits, while 65536 has five, passes that rule and
// fails the range.
INSTANTIATE_TEST_SUITE_P(
    Cases, CtlInvalidAdd,
    testing::Values(
        InvalidAdd{{"COM6", "--port", "4001"}, 2, "give --host H"},
        InvalidAdd{{"COM6", "--host", "127.0.0.1"}, 2, "--port needs a TCP port"},
        InvalidAdd{{"COM6", "--host", "0.0.0.0", "--port", "4001"}, 2, "no address to connect"},
        InvalidAdd{{"COM6", "--host", "127.0.0", "--port", "4001"}, 2, "four numbers 0 to 255"},
        InvalidAdd{{"COM6", "--host", "127.0.0.256", "--port", "4001"}, 2, "four numbers"},
        InvalidAdd{{"COM6", "--host", "localhost", "--port", "4001"}, 2, "four numbers"},
        InvalidAdd{{"CO", "--host", "127.0.0.1", "--port", "4001"}, 2, "3 to 9 letters"},
        InvalidAdd{{"COM1234567", "--server", "--port", "4001"}, 2, "3 to 9 letters"},
        InvalidAdd{{"../x", "--server", "--port", "4001"}, 2, "3 to 9 letters"},
        InvalidAdd{{"COM6", "--server", "--port", "123456"}, 2, "at most 5 digits"},
        InvalidAdd{{"COM6", "--server", "--port", "40a1"}, 2, "at most 5 digits"},
        InvalidAdd{{"COM6", "--server", "--port", "-1"}, 2, "at most 5 digits"},
        InvalidAdd{{"COM6", "--server", "--port", "0"}, 2, "from 1 to 65535"},
        InvalidAdd{{"COM6", "--server", "--port", "65536"}, 2, "from 1 to 65535"},
        InvalidAdd{{"COM6", "COM7", "--server", "--port", "1"}, 2, "give one port NAME"},
        // Names the driver has already: a pair's either end, and a port of the table.
        InvalidAdd{{"COM3", "--server", "--port", "4001"}, 1, "COM3 is in use already"},
        InvalidAdd{{"CON3", "--server", "--port", "4001"}, 1, "CON3 is in use already"},
        InvalidAdd{{"COM4", "--host", "127.0.0.2", "--port", "4002"}, 1, "in use already"}));

TEST_F(CtlPort, DeleteIsRefusedWhileThePortIsOpen)
{
    ASSERT_EQ(Ctl({"port", "add", "COM5", "--host", "127.0.0.1", "--port", "4001"}).exitCode, 0);
    ASSERT_EQ(Ctl({"port", "add", "COM6", "--server", "--port", "4002"}).exitCode, 0);
    const std::string before = PortTableBytes();
    // The test itself plays the application: it holds COM5 open until the close below.
    const int application = OpenPort(m_bus.PortPath("COM5"));
    ASSERT_GE(application, 0);

    const CtlResult refused = Ctl({"port", "delete", "COM5"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("COM5 is open in an application"), std::string::npos) << refused.err;
    // A refusal has to leave both halves in place, the record in the table and the pair in the
    // driver.
    EXPECT_EQ(PortTableBytes(), before);
    EXPECT_TRUE(VirtualPortExists("COM5"));

    close(application);
    // The daemon sees the close within its next round; the deletion waits for nothing.
    CtlResult deleted;
    // The daemon may still count the port as open just after the close, so a refusal is retried
    // for up to 30 seconds. The do loop makes at least one attempt, and the assertion after it
    // judges the last one, printing its message if time ran out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        deleted = Ctl({"port", "delete", "COM5"});
    } while (deleted.exitCode != 0 && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(deleted.out, "COM5: deleted\n");
    EXPECT_FALSE(VirtualPortExists("COM5"));
    PortTable table;
    (void)LoadPortTable(table, PortTableFile());
    // The other port's record has to survive, so the deletion took out one entry and did not empty
    // the file.
    ASSERT_EQ(table.Count(), 1);
    EXPECT_NE(table.FindPortEntry("COM6"), nullptr);

    // An unknown port is a failure of a well-formed command and gives 1. A missing name or an
    // unknown word such as remove is wrong usage and gives 2.
    const CtlResult again = Ctl({"port", "delete", "COM5"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("no port COM5 in the port table"), std::string::npos) << again.err;
    EXPECT_EQ(Ctl({"port", "delete"}).exitCode, 2);
    EXPECT_EQ(Ctl({"port", "remove", "COM6"}).exitCode, 2);
}

// The setting goes beside VCom.inf, whose record is the dialog's; deleting the port takes
// it away, so a later port of the name starts with the defaults.
TEST_F(CtlPort, LowLatencyIsKeptBesideThePortTableUntilThePortGoes)
{
    const CtlResult plain = Ctl({"port", "add", "COM6", "--host", "127.0.0.1", "--port", "4001"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // The record of the same port without the option is the reference. The port is deleted and
    // added again with equal arguments, so the option is the sole difference between the two
    // records.
    const std::string plainRecord = PortTableBytes();
    ASSERT_EQ(Ctl({"port", "delete", "COM6"}).exitCode, 0);
    const CtlResult added =
        Ctl({"port", "add", "COM6", "--host", "127.0.0.1", "--port", "4001", "--low-latency"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(added.out, "COM6: added, TCP client of 127.0.0.1:4001, low latency\n");
    EXPECT_EQ(PortTableBytes(), plainRecord) << "the record changed";
    EXPECT_TRUE(LoadPortOptions(PortTableFile(), "COM6").lowLatency);

    ASSERT_EQ(Ctl({"port", "delete", "COM6"}).exitCode, 0);
    // Checked twice: right after the deletion, and again once a new COM6 exists, because a setting
    // left behind would show on the new port.
    EXPECT_FALSE(LoadPortOptions(PortTableFile(), "COM6").lowLatency);
    ASSERT_EQ(Ctl({"port", "add", "COM6", "--server", "--port", "5000"}).exitCode, 0);
    EXPECT_FALSE(LoadPortOptions(PortTableFile(), "COM6").lowLatency);
    // The option is a plain switch, so giving it a value is wrong usage.
    EXPECT_EQ(Ctl({"port", "add", "COM7", "--low-latency=yes", "--server", "--port", "1"}).exitCode,
              2);
}

TEST_F(CtlPort, DeleteIsRefusedWhileItsBridgeRuns)
{
    ASSERT_EQ(Ctl({"port", "add", "COM5", "--host", "127.0.0.1", "--port", "1"}).exitCode, 0);
    ASSERT_EQ(Ctl({"port", "add", "COM6", "--server", "--port", "4006"}).exitCode, 0);
    const std::string before = PortTableBytes();

    // A bridge started by hand: it holds its device's lock from before it opens the device.
    ChildProcess bridge;
    // The bridge opens CON5, the far end of COM5's pair, so the port is found busy through its
    // partner's device.
    ASSERT_TRUE(bridge.Start(
        {BuiltProgram("com2tcp"), "--telnet", m_bus.PortPath("CON5"), "127.0.0.1", "1"}));
    // The lock is taken before the device is opened, so once this line appears the lock is surely
    // held and the listing below cannot run too early.
    ASSERT_TRUE(bridge.WaitForLine("open", 60000));
    const std::string pid = std::to_string(bridge.Pid());
    const CtlResult listed = Ctl({"ports", "--json"});
    // A bridge that belongs to no service is listed as "other", together with its process number.
    EXPECT_NE(listed.out.find("\"name\": \"COM5\", \"local-ip\": \"NULL\", \"local-port\": "
                              "null, \"remote-ip\": \"127.0.0.1\", \"remote-port\": 1, "
                              "\"mode\": \"TCP client\", \"pair\": \"exists\", \"bridge\": "
                              "\"other\", \"bridge-pid\": " +
                              pid),
              std::string::npos)
        << listed.out;
    const CtlResult byHand = Ctl({"port", "delete", "COM5"});
    EXPECT_EQ(byHand.exitCode, 1);
    EXPECT_NE(byHand.err.find("the bridge of COM5 runs in process " + pid), std::string::npos)
        << byHand.err;

    // The bridge service's bridge, holding the lock as it does.
    BridgeLock service;
    BridgeHolder other;
    std::string error;
    // This process takes the lock under the service's name, so getpid() is the number the table
    // has to show. The path is built from CON6, the end that a bridge of COM6 would open.
    ASSERT_TRUE(service.Take(BridgeLockPath(m_bus.PortPath("CON6"), m_bus.VcomDir()),
                             {getpid(), "pelrin-bridge@COM6.service"}, &other, &error))
        << error;
    const CtlResult table = Ctl({"ports"});
    EXPECT_NE(table.out.find("TCP server  exists  service " + std::to_string(getpid())),
              std::string::npos)
        << table.out;
    // With a service the message names the unit and the command that stops it; for the bridge
    // started by hand it could give just the process number.
    const CtlResult ofService = Ctl({"port", "delete", "COM6"});
    EXPECT_EQ(ofService.exitCode, 1);
    EXPECT_NE(ofService.err.find("runs in pelrin-bridge@COM6.service; stop it with 'pelrinctl "
                                 "service disable COM6'"),
              std::string::npos)
        << ofService.err;

    EXPECT_EQ(PortTableBytes(), before);
    EXPECT_TRUE(VirtualPortExists("COM5"));
    EXPECT_TRUE(VirtualPortExists("COM6"));
}

} // namespace
