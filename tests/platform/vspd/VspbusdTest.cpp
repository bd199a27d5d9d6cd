// The pair daemon and its control library, end to end: real ptys, a real vspbusd,
// real peers.
#include "core/Utf16Text.h"
#include "platform/vspd/common/BusRecords.h"
#include "platform/vspd/vspdctl.h"
#include "tests/support/BusSession.h"
#include "vports/BusReplyWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <memory>
#include <poll.h>
#include <random>
#include <set>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// lstat does not follow links, so a port link whose terminal is gone still counts as existing.
// Tests that expect a link to be removed depend on this.
bool Exists(const std::string& path)
{
    struct stat st
    {
    };
    return lstat(path.c_str(), &st) == 0;
}

// Builds the request by hand: the size in bytes 0 and 1, low byte first (264 would be stored as 8,
// 1), the query code in byte 4, and the name from byte 8 in 16-bit units. "COM5" fills bytes 8,
// 10, 12 and 14; the zeros between are the high halves, so this works for ASCII names only. The
// name must fit in PortRequestSize.
std::vector<unsigned char> PortQuery(const std::string& name)
{
    std::vector<unsigned char> request(vspd::PortRequestSize, 0);
    request[0] = static_cast<unsigned char>(vspd::PortRequestSize);
    request[1] = static_cast<unsigned char>(vspd::PortRequestSize >> 8);
    request[4] = VSPD_QUERY_PORT;
    for (std::size_t i = 0; i < name.size(); ++i) {
        request[8 + 2 * i] = static_cast<unsigned char>(name[i]);
    }
    return request;
}

// False stands for any failed query, not just an unknown port; check VspdLastError() where the
// reason matters.
bool PortExists(const std::string& name)
{
    const auto request = PortQuery(name);
    std::vector<unsigned char> reply(2048);
    return QueryBus(request.data(), static_cast<uint32_t>(request.size()), reply.data(),
                    static_cast<uint32_t>(reply.size())) != 0;
}

// A set makes the comparison independent of the order in which the daemon lists the ends. A
// malformed reply fails the test here, yet the names gathered so far are still returned.
std::set<std::string> Names(const std::vector<unsigned char>& reply)
{
    std::set<std::string> names;
    EXPECT_TRUE(WalkBusReply(reply.data(), reply.size(), [&](std::u16string_view name) {
        names.insert(utf16::ToUtf8(name));
        return true;
    }));
    return names;
}

// Owns one descriptor and closes it at the end of the scope. A failed open may be wrapped too: -1
// is kept for the test to assert on and is not closed. Copying is off because two owners would
// close the same number twice.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

class VspbusdTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running. Each test gets a fixture of its own,
    // and with it its own session and daemon; descriptors local to the body are closed before
    // m_bus goes.
    void SetUp() override { ASSERT_TRUE(m_bus.StartDaemon()); }
    BusSession m_bus;
};

TEST_F(VspbusdTest, BytesCrossThePairBothWaysUnchanged)
{
    ASSERT_TRUE(CreatePair("COM5", "CON5")) << VspdLastErrorMessage();
    Fd com(OpenPort(m_bus.PortPath("COM5")));
    Fd con(OpenPort(m_bus.PortPath("CON5")));
    ASSERT_GE(com.Get(), 0);
    ASSERT_GE(con.Get(), 0);
    // Raw: CR, LF, NUL, 0xFF, ^C, ^D and ^S pass untouched and nothing is echoed.
    const std::string data("line\r\nnext\n\0\xff\x03\x04\x13\x7f end", 22);
    EXPECT_EQ(WriteAndRead(com.Get(), data, con.Get(), data.size()), data);
    EXPECT_EQ(WriteAndRead(con.Get(), data, com.Get(), data.size()), data);
    // Nothing is written this time and COM5 has already been read out, so whatever arrived here
    // would be its own output coming back.
    EXPECT_EQ(WriteAndRead(com.Get(), "", com.Get(), 1, 200), "") << "echoed back";
}

// Random bytes of their own through each pair, both ways at once, from one loop that
// never blocks, so only the daemon can stall it; between() runs after every round. ends:
// each pair's two opened ends. Returns what went wrong first, "" when every byte arrived
// in order.
std::string StreamBothWays(const std::vector<std::pair<int, int>>& ends, std::size_t bytes,
                           const std::function<void()>& between = {})
{
    // One direction of one pair: data goes into from, and what comes out of to is gathered in got.
    // sent counts the bytes of data already accepted by write.
    struct Stream
    {
        int from;
        int to;
        std::string data;
        std::size_t sent = 0;
        std::string got;
    };
    // A fixed seed gives the same bytes on every run. All streams draw from this one generator in
    // turn, so their contents differ and bytes that strayed into another pair would show.
    std::mt19937 random(4711);
    std::vector<Stream> streams;
    for (const auto& [a, b] : ends) {
        for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
            Stream stream{from, to, std::string(bytes, '\0'), 0, {}};
            for (char& byte : stream.data) {
                byte = static_cast<char>(random());
            }
            stream.got.reserve(bytes);
            streams.push_back(std::move(stream));
        }
    }
    const auto done = [&] {
        // Too many bytes also end the loop; the final comparison then reports them.
        return std::all_of(streams.begin(), streams.end(),
                           [](const Stream& s) { return s.got.size() >= s.data.size(); });
    };
    // Stream 2i leaves pair i's first end, 2i+1 its second: pollfd k is stream k's writer
    // and the reader of its partner k^1.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Running out of time is not reported as such: the loop just ends, and the comparison below
    // tells how far each stream got.
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> fds;
        for (const Stream& s : streams) {
            // POLLOUT is asked for only while there is something left to send. A finished writer
            // is nearly always writable, and poll would return at once every round and spin.
            fds.push_back({s.from, static_cast<short>(POLLIN | (s.sent < bytes ? POLLOUT : 0)), 0});
        }
        // The one-second limit lets the deadline be checked and between() run even when no byte
        // moves.
        if (poll(fds.data(), fds.size(), 1000) < 0) {
            return std::string("poll: ") + std::strerror(errno);
        }
        for (std::size_t k = 0; k < streams.size(); ++k) {
            Stream& out = streams[k];
            if (fds[k].revents & POLLOUT) {
                // write may take only part of the rest. An error counts as nothing sent, and the
                // same bytes are tried again in a later round.
                const ssize_t n = write(out.from, out.data.data() + out.sent, bytes - out.sent);
                out.sent += n > 0 ? static_cast<std::size_t>(n) : 0;
            }
            if (fds[k].revents & POLLIN) {
                // What can be read at this end belongs to the stream coming the other way. With
                // two pairs, fds[2] is the first end of pair 1, and 2 ^ 1 = 3 is the stream that
                // ends there, so in.to is the descriptor just polled.
                Stream& in = streams[k ^ 1];
                char buffer[65536];
                const ssize_t n = read(in.to, buffer, sizeof buffer);
                in.got.append(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
            }
        }
        if (between) {
            between();
        }
    }
    // Stream 3 is reported as pair 1, second->first. "in order" means that what arrived is a
    // correct beginning and the rest is missing; "differing" means wrong, reordered or surplus
    // bytes.
    for (std::size_t k = 0; k < streams.size(); ++k) {
        const Stream& s = streams[k];
        if (s.got != s.data) {
            return "pair " + std::to_string(k / 2) + (k % 2 ? " second->first" : " first->second") +
                   ": " + std::to_string(s.got.size()) + " of " + std::to_string(bytes) +
                   " bytes, " +
                   (s.got == s.data.substr(0, s.got.size()) ? "in order" : "differing");
        }
    }
    return "";
}

TEST_F(VspbusdTest, TenMegabytesEachWayAtOnceArriveInOrder)
{
    ASSERT_TRUE(CreatePair("COM5", "CON5"));
    Fd com(OpenPort(m_bus.PortPath("COM5")));
    Fd con(OpenPort(m_bus.PortPath("CON5")));
    ASSERT_GE(com.Get(), 0);
    ASSERT_GE(con.Get(), 0);
    // 10,485,760 bytes each way. A relay that waited for one direction to drain before reading the
    // other would stall under this load, and the result would then name the stream that fell
    // short.
    EXPECT_EQ(StreamBothWays({{com.Get(), con.Get()}}, 10 * 1024 * 1024), "");
}

TEST_F(VspbusdTest, FiftyBusyPairsOfTwoHundredKeepEveryByteWhilePairsComeAndGo)
{
    constexpr int Pairs = 200;
    constexpr int Busy = 50;
    for (int n = 1; n <= Pairs; ++n) {
        ASSERT_TRUE(
            CreatePair(("COM" + std::to_string(n)).c_str(), ("CON" + std::to_string(n)).c_str()))
            << n << ": " << VspdLastErrorMessage();
    }
    // Fd can be neither copied nor moved, so the vector holds pointers. It must outlive ends,
    // which carries only the bare descriptor numbers.
    std::vector<std::unique_ptr<Fd>> opened;
    std::vector<std::pair<int, int>> ends;
    for (int n = 1; n <= Busy; ++n) {
        opened.push_back(std::make_unique<Fd>(OpenPort(m_bus.PortPath("COM" + std::to_string(n)))));
        opened.push_back(std::make_unique<Fd>(OpenPort(m_bus.PortPath("CON" + std::to_string(n)))));
        ASSERT_GE(opened[opened.size() - 2]->Get(), 0);
        ASSERT_GE(opened.back()->Get(), 0);
        ends.emplace_back(opened[opened.size() - 2]->Get(), opened.back()->Get());
    }
    // Idle pairs are deleted and made again while the others carry their load: the
    // relay threads take pairs on and give them back in the middle of it.
    int churned = 0;
    bool churnFailed = false;
    // Runs once per poll round and stops after 40 turns or at the first failure. churned runs from
    // 0 to 39, which picks pairs 51 to 90: never one of the busy pairs 1 to 50, nor pair 200,
    // which is tried at the end.
    const auto churn = [&] {
        if (churned < 40 && !churnFailed) {
            const std::string n = std::to_string(Busy + 1 + churned % (Pairs - Busy));
            // The pair is made again only if deleting it worked. As the first failure also stops
            // the churn, the message printed after the run still belongs to it.
            churnFailed = !DeletePair(("COM" + n).c_str()) ||
                          !CreatePair(("COM" + n).c_str(), ("CON" + n).c_str());
            ++churned;
        }
    };
    // 256 KiB in each of 100 streams, 25 MiB in all.
    EXPECT_EQ(StreamBothWays(ends, 256 * 1024, churn), "");
    EXPECT_FALSE(churnFailed) << VspdLastErrorMessage();
    // An idle pair relays as it did.
    Fd com(OpenPort(m_bus.PortPath("COM" + std::to_string(Pairs))));
    Fd con(OpenPort(m_bus.PortPath("CON" + std::to_string(Pairs))));
    EXPECT_EQ(WriteAndRead(com.Get(), "after", con.Get(), 5), "after");
}

TEST_F(VspbusdTest, PairSurvivesManyClosesAndReopensOfEitherEnd)
{
    ASSERT_TRUE(CreatePair("COM5", "CON5"));
    // CON5 keeps this opener for the whole test, while COM5 loses its last one at the end of every
    // round.
    Fd steadyCon(OpenPort(m_bus.PortPath("CON5")));
    for (int round = 0; round < 100; ++round) {
        const std::string message = "round " + std::to_string(round);
        Fd com(OpenPort(m_bus.PortPath("COM5")));
        ASSERT_GE(com.Get(), 0) << round;
        ASSERT_EQ(WriteAndRead(com.Get(), message, steadyCon.Get(), message.size()), message);
        // A second opener of CON5 beside steadyCon. It only writes: with two descriptors open on
        // one terminal, either could take the bytes, so reading at this end is left to steadyCon.
        Fd con(OpenPort(m_bus.PortPath("CON5")));
        ASSERT_GE(con.Get(), 0) << round;
        ASSERT_EQ(WriteAndRead(con.Get(), message, com.Get(), message.size()), message);
    }
    // Both ends closed at once, then opened again: the pair is still wired.
    Fd com(OpenPort(m_bus.PortPath("COM5")));
    EXPECT_EQ(WriteAndRead(steadyCon.Get(), "still", com.Get(), 5), "still");
}

TEST_F(VspbusdTest, BytesWrittenWhileTheOtherEndIsClosedWaitForIt)
{
    ASSERT_TRUE(CreatePair("COM5", "CON5"));
    {
        Fd com(OpenPort(m_bus.PortPath("COM5")));
        ASSERT_EQ(write(com.Get(), "held", 4), 4);
        // Waits until the written bytes have gone out before the block closes COM5, so the close
        // cannot overtake them. CON5 is opened only after that.
        ASSERT_EQ(tcdrain(com.Get()), 0);
    }
    Fd con(OpenPort(m_bus.PortPath("CON5")));
    // Writes nothing and just reads the four bytes that were waiting.
    EXPECT_EQ(WriteAndRead(con.Get(), "", con.Get(), 4), "held");
}

TEST_F(VspbusdTest, ListNeedsDoublingAndNamesEveryEndExactly)
{
    std::set<std::string> expected;
    // Forty pairs, so eighty names of five characters: 800 bytes in 16-bit units before anything
    // else in the reply is counted.
    for (int n = 10; n < 50; ++n) {
        const std::string port = "COM" + std::to_string(n);
        const std::string peer = "CON" + std::to_string(n);
        ASSERT_TRUE(CreatePair(port.c_str(), peer.c_str())) << VspdLastErrorMessage();
        expected.insert(port);
        expected.insert(peer);
    }
    const unsigned char request[8] = {8, 0, 0, 0, VSPD_QUERY_LIST, 0, 0, 0};
    std::vector<unsigned char> reply(1024);
    // The list does not fit in 1024 bytes and does in 2048, so a caller that gets 122 doubles its
    // buffer and asks again.
    EXPECT_FALSE(QueryBus(request, sizeof request, reply.data(), 1024));
    EXPECT_EQ(VspdLastError(), 122u);
    // The filler is not zero, so a byte the reply failed to set cannot pass for a terminator or an
    // empty field.
    reply.assign(2048, 0xAB);
    ASSERT_TRUE(QueryBus(request, sizeof request, reply.data(), 2048)) << VspdLastErrorMessage();
    // A success clears the error that the short call left behind.
    EXPECT_EQ(VspdLastError(), 0u);
    EXPECT_EQ(Names(reply), expected);
}

TEST_F(VspbusdTest, PortQueryAnswersForEachEndOfEachPair)
{
    ASSERT_TRUE(CreatePair("COM5", "CON5"));
    ASSERT_TRUE(CreatePair("COM7", "CON7"));
    for (const char* name : {"COM5", "CON5", "COM7", "CON7"}) {
        EXPECT_TRUE(PortExists(name)) << name;
    }
    // "com5" is unknown although COM5 exists: the query compares names case by case, letter for
    // letter.
    for (const char* name : {"COM6", "com5", "CON6"}) {
        EXPECT_FALSE(PortExists(name)) << name;
        EXPECT_EQ(VspdLastError(), static_cast<uint32_t>(VSPD_E_NOT_FOUND)) << name;
    }
    const auto request = PortQuery("COM5");
    unsigned char small[8];
    // The port exists, so the refusal is about the eight-byte reply buffer, and the error is 122
    // rather than VSPD_E_NOT_FOUND.
    EXPECT_FALSE(QueryBus(request.data(), 264, small, sizeof small));
    EXPECT_EQ(VspdLastError(), 122u);
}

TEST_F(VspbusdTest, CreatingATakenNameOrDeletingAnUnknownPortFails)
{
    ASSERT_TRUE(CreatePair("COM5", "CON5"));
    // A name may be in use only once, whichever end is asked for: this call clashes on the port,
    // the next on the peer. COM9 paired with itself is free on both sides and is therefore
    // invalid, not taken.
    EXPECT_FALSE(CreatePair("COM5", "CON9"));
    EXPECT_EQ(VspdLastError(), static_cast<uint32_t>(VSPD_E_EXISTS));
    EXPECT_FALSE(CreatePair("COM9", "CON5"));
    EXPECT_EQ(VspdLastError(), static_cast<uint32_t>(VSPD_E_EXISTS));
    EXPECT_FALSE(CreatePair("COM9", "COM9"));
    EXPECT_EQ(VspdLastError(), static_cast<uint32_t>(VSPD_E_INVALID));
    EXPECT_FALSE(DeletePair("COM6"));
    EXPECT_EQ(VspdLastError(), static_cast<uint32_t>(VSPD_E_NOT_FOUND));
    EXPECT_FALSE(DeletePair("CON5")) << "pairs are deleted by their port end";
}

TEST_F(VspbusdTest, AFileInThePortDirectoryIsNeverReplaced)
{
    const std::string path = m_bus.PortPath("COM8");
    // A directory stands where the link would go. Creation has to fail as a whole, so CON8 must
    // not be left behind without its partner.
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    EXPECT_FALSE(CreatePair("COM8", "CON8"));
    EXPECT_EQ(VspdLastError(), static_cast<uint32_t>(VSPD_E_EXISTS));
    EXPECT_FALSE(Exists(m_bus.PortPath("CON8")));
}

TEST_F(VspbusdTest, DeleteIsRefusedWhileAnotherProgramHasThePortOpen)
{
    ASSERT_TRUE(CreatePair("COM5", "CON5"));
    ChildProcess holder;
    // A real serial program in another process, which needs pyserial for this python3. It prints
    // "open" only once it has the port, so the delete cannot come too early; the flush matters
    // because Python buffers output that goes to a pipe.
    ASSERT_TRUE(holder.Start({"/usr/bin/python3", "-c",
                              "import serial, sys, time\n"
                              "port = serial.Serial(sys.argv[1])\n"
                              "print('open', flush=True)\n"
                              "time.sleep(120)\n",
                              m_bus.PortPath("COM5")}));
    ASSERT_TRUE(holder.WaitForLine("open", 20000));
    EXPECT_FALSE(DeletePair("COM5"));
    EXPECT_EQ(VspdLastError(), static_cast<uint32_t>(VSPD_E_BUSY));
    // A refused delete leaves the pair as it was.
    EXPECT_TRUE(Exists(m_bus.PortPath("COM5")));

    holder.Stop(SIGTERM);
    // The bridge's end does not count: deleting hangs it up.
    Fd con(OpenPort(m_bus.PortPath("CON5")));
    ASSERT_TRUE(DeletePair("COM5")) << VspdLastErrorMessage();
    EXPECT_FALSE(Exists(m_bus.PortPath("COM5")));
    EXPECT_FALSE(Exists(m_bus.PortPath("CON5")));
    EXPECT_FALSE(PortExists("COM5"));
    char byte;
    // After the hang-up, read may report the end (0) or an error (-1). Both will do, as long as no
    // data comes.
    EXPECT_LE(read(con.Get(), &byte, 1), 0);
}

TEST_F(VspbusdTest, DeleteIsRefusedWhileAForkedChildHoldsThePort)
{
    ASSERT_TRUE(CreatePair("COM5", "CON5"));
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    // The holder is a copy of the test process itself, so the daemon has to notice a process that
    // shares the program of the one asking for the delete.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = OpenPort(m_bus.PortPath("COM5"));
        (void)!write(ready[1], fd >= 0 ? "y" : "n", 1);
        // The child stays here, holding the port, until it is killed. _exit keeps it from ever
        // running the test's destructors, which would act on the parent's session.
        pause();
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies without answering makes
    // the read return 0, and the test fails instead of hanging.
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'y');
    EXPECT_FALSE(DeletePair("COM5"));
    EXPECT_EQ(VspdLastError(), static_cast<uint32_t>(VSPD_E_BUSY));
    kill(child, SIGKILL);
    // Waiting for the child guarantees that its descriptors are closed before the delete is tried
    // again.
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(DeletePair("COM5")) << VspdLastErrorMessage();
}

TEST(VspbusdOnDemandTest, ADaemonStartedOnDemandBringsRecordedPairsBackAfterAKill)
{
    BusSession bus;
    // Nobody has started a daemon here: the library call brings one up itself.
    ASSERT_TRUE(CreatePair("COM5", "CON5")) << VspdLastErrorMessage();
    const pid_t first = bus.DaemonPid();
    ASSERT_GT(first, 0);
    // SIGKILL leaves the daemon no chance to tidy up or save anything, so the pair can come back
    // only from what was recorded before.
    ASSERT_TRUE(bus.StopDaemon(SIGKILL));

    // This query starts the second daemon, and its answer already has to include the recorded
    // pair.
    EXPECT_TRUE(PortExists("COM5")) << VspdLastErrorMessage();
    const pid_t second = bus.DaemonPid();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    Fd com(OpenPort(bus.PortPath("COM5")));
    Fd con(OpenPort(bus.PortPath("CON5")));
    ASSERT_GE(com.Get(), 0);
    ASSERT_GE(con.Get(), 0);
    EXPECT_EQ(WriteAndRead(com.Get(), "again", con.Get(), 5), "again");
    EXPECT_EQ(WriteAndRead(con.Get(), "back", com.Get(), 4), "back");
}

TEST(VspbusdOnDemandTest, QuitRequestStopsTheDaemonAndRemovesItsLinks)
{
    BusSession bus;
    ASSERT_TRUE(CreatePair("COM5", "CON5"));
    const pid_t pid = bus.DaemonPid();
    ASSERT_GT(pid, 0);
    ChildProcess quit;
    // The same program acts as the client here. It needs the session's environment to find this
    // bus and not another.
    ASSERT_TRUE(quit.Start({BuiltProgram("vspbusd"), "--quit"}, bus.Environment()));
    ASSERT_TRUE(quit.WaitForLine("stopped", 20000));
    EXPECT_TRUE(ProcessGone(pid));
    EXPECT_FALSE(Exists(bus.PortPath("COM5")));
    EXPECT_FALSE(Exists(bus.SocketPath()));
}

TEST_F(VspbusdTest, ASecondDaemonForTheSameDirectoryStepsAside)
{
    const pid_t first = m_bus.DaemonPid();
    ChildProcess second;
    ASSERT_TRUE(second.Start({BuiltProgram("vspbusd")}, m_bus.Environment()));
    EXPECT_FALSE(second.WaitForLine("ready", 20000)); // returns when its output ends
    // The second daemon has ended by itself by now, so this collects its status. WIFEXITED tells a
    // regular exit with 3 from a death by signal.
    const int status = second.Stop(SIGKILL);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_EQ(m_bus.DaemonPid(), first);
    EXPECT_TRUE(CreatePair("COM5", "CON5")) << VspdLastErrorMessage();
}

// VspbusdTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BadNameTest : public VspbusdTest, public ::testing::WithParamInterface<const char*>
{
};

// The bad name is tried as port, as peer and for deletion. The first call has a good CON5 beside
// it, which must not be created on its own.
TEST_P(BadNameTest, IsRefusedBeforeItReachesAPath)
{
    const char* name = GetParam();
    EXPECT_FALSE(CreatePair(name, "CON5"));
    EXPECT_EQ(VspdLastError(), static_cast<uint32_t>(VSPD_E_INVALID));
    EXPECT_FALSE(CreatePair("COM5", name));
    EXPECT_EQ(VspdLastError(), static_cast<uint32_t>(VSPD_E_INVALID));
    EXPECT_FALSE(DeletePair(name));
    EXPECT_EQ(VspdLastError(), static_cast<uint32_t>(VSPD_E_INVALID));
    EXPECT_FALSE(Exists(m_bus.PortPath("CON5")));
}

// "COM5\n" would end the daemon's line-based request early, and "../x" would lead out of the port
// directory. The last name is split in two because a hex escape takes every hex digit that
// follows, and the 1 would become part of it.
INSTANTIATE_TEST_SUITE_P(Names, BadNameTest,
                         ::testing::Values("", "CO", "COM1234567", "COM/5", "../x", "COM 5",
                                           "COM.5", "COM5\n", "-COM5",
                                           "\xb4\xae\xbf\xda"
                                           "1"));

// Talks to the daemon's socket directly, as a client that skips the library would.
std::string RawRequest(const std::string& socketPath, const std::string& line)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // snprintf always ends the path with a NUL; a path too long for sun_path is cut and would not
    // lead to the socket.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    std::string reply;
    // If the connection fails, the reply stays empty and the caller's comparison shows it.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        // A daemon that refuses at once may have answered and closed before the request
        // is sent: the send then fails, but the answer waits to be read all the same.
        (void)send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        char buffer[512];
        ssize_t n;
        // Reads until the daemon closes the connection, so the whole answer is gathered even when
        // it comes in pieces.
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
            reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    return reply;
}

TEST_F(VspbusdTest, TheDaemonChecksNamesAndRequestsItself)
{
    // Each reply is only the expected beginning, which leaves the wording after the error number
    // free. The final "list" also shows that the daemon still serves after six refusals.
    const struct
    {
        std::string request;
        std::string reply;
    } cases[] = {
        {"create ../../etc CON5\n", "err 87 "},
        {"create COM5 CON/5\n", "err 87 "},
        {"delete .\n", "err 87 "},
        {"exists COM5555555555\n", "err 87 "},
        {"frobnicate\n", "err 87 "},
        {std::string(300, 'x') + "\n", "err 87 "},
        {"list\n", "ok\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RawRequest(m_bus.SocketPath(), c.request).substr(0, c.reply.size()), c.reply)
            << c.request;
    }
    EXPECT_FALSE(Exists(m_bus.PortPath("CON5")));
}

// A client of another uid reaches the socket (we keep the right to pass the 0700
// folder) but must be turned away by SO_PEERCRED.
TEST_F(VspbusdTest, AClientOfAnotherUserIsRefused)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    // Giving up root cannot be undone, so it happens in a child and the test process keeps its
    // rights.
    const std::string reply = InChild([&]() -> std::string {
        // Without this, leaving uid 0 would clear the permitted capabilities too. The effective
        // ones are cleared in any case, which is why capset has to raise them again below.
        prctl(PR_SET_KEEPCAPS, 1);
        // The group goes first: once the uid is no longer 0, the process may not change its gid
        // freely.
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) {
            return "cannot become another user";
        }
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Version 3 of the call takes two blocks of 32 capabilities each. Both bits wanted here
        // lie in the first, so the second stays zero.
        __user_cap_data_struct data[2] = {};
        const unsigned caps = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        data[0].effective = data[0].permitted = caps;
        if (syscall(SYS_capset, &header, data) != 0) {
            return "cannot keep the right to pass the folder";
        }
        return RawRequest(m_bus.SocketPath(), "list\n");
    });
    // If the child could not change its identity, its own message stands here in place of "err 5
    // ", and the failure shows which step went wrong.
    EXPECT_EQ(reply.substr(0, 6), "err 5 ");
}

TEST(VspbusdProgramTest, ExplainsItselfWithHelp)
{
    // There is no BusSession here: the help text has to come without a session's environment or a
    // running daemon.
    ChildProcess help;
    ASSERT_TRUE(help.Start({BuiltProgram("vspbusd"), "--help"}));
    EXPECT_TRUE(help.WaitForLine("Usage: vspbusd", 10000));
    EXPECT_TRUE(help.WaitForLine("VCOM_DIR", 10000));
}

} // namespace
