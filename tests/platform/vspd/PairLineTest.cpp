// The pair follows its application: line settings set on the port end show on the peer
// end and in its notice file, and a flush discards what was on its way.
#include "platform/vspd/vspdctl.h"
#include "protocols/pair/LineNotice.h"
#include "tests/support/BusSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Drives the port end COM5 as a serial program would and watches the effect on CON5 and in its
// notice file. The daemon follows the port in its own process, so tests poll with WaitFor before
// they check or send more. Each test gets a fresh bus with one pair and both ends open. ReadNotice
// parses the file anew on each poll, and the flush tests compare its counters with a reading taken
// beforehand.
constexpr int DeadlineMs = 20000;

// Tests the condition before the clock, so one that already holds succeeds at once. It runs again
// every 5 ms for up to 20 seconds and must therefore be harmless to repeat.
bool WaitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DeadlineMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A file that is absent or does not parse is no error here. The baud is set to 0 first so that
// such a reading is not taken for real settings, and the caller simply polls again.
LineNotice ReadNotice(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    LineNotice notice;
    notice.settings.baud = 0;
    (void)ParseLineNotice(text.str(), notice);
    return notice;
}

class PairLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bus.StartDaemon());
        ASSERT_TRUE(CreatePair("COM5", "CON5")) << VspdLastErrorMessage();
        m_com = OpenPort(m_bus.PortPath("COM5"));
        m_con = OpenPort(m_bus.PortPath("CON5"));
        ASSERT_GE(m_com, 0);
        ASSERT_GE(m_con, 0);
    }
    // Also runs when SetUp stopped early; close(-1) then fails without effect.
    void TearDown() override
    {
        close(m_com);
        close(m_con);
    }
    // The notice carries the peer's name, although the settings in it come from COM5.
    std::string NoticePath() const { return m_bus.VcomDir() + "/.vspbusd/CON5.line"; }

    // Sets the port end the way a serial program does: read, change, write back.
    void SetPort(speed_t speed, bool twoStopBits, bool rtscts, bool xonxoff = false)
    {
        termios tio{};
        // Starting from the current settings keeps the flags this helper does not name. A failed
        // assertion here leaves only the helper; the calling test goes on.
        ASSERT_EQ(tcgetattr(m_com, &tio), 0);
        cfsetspeed(&tio, speed);
        tio.c_cflag = twoStopBits ? (tio.c_cflag | CSTOPB) : (tio.c_cflag & ~CSTOPB);
        tio.c_cflag = rtscts ? (tio.c_cflag | CRTSCTS) : (tio.c_cflag & ~CRTSCTS);
        tio.c_iflag = xonxoff ? (tio.c_iflag | IXON | IXOFF) : (tio.c_iflag & ~(IXON | IXOFF));
        ASSERT_EQ(tcsetattr(m_com, TCSANOW, &tio), 0);
    }

    BusSession m_bus;
    int m_com = -1;
    int m_con = -1;
};

TEST_F(PairLineTest, SettingsOfThePortShowOnThePeerAndInItsNotice)
{
    struct Case
    {
        speed_t speed;
        std::uint32_t baud;
        bool twoStop;
        bool rtscts;
        bool xonxoff;
        LineSettings::Flow flow;
    };
    // The B constants are termios codes, so the plain rate stands beside each. Every row has a
    // different baud, so the notice left by the row before cannot satisfy the wait.
    const Case cases[] = {
        {B9600, 9600, false, false, false, LineSettings::Flow::None},
        {B57600, 57600, true, true, false, LineSettings::Flow::Hardware},
        {B115200, 115200, false, false, true, LineSettings::Flow::XonXoff},
        {B1200, 1200, true, false, false, LineSettings::Flow::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        SetPort(c.speed, c.twoStop, c.rtscts, c.xonxoff);
        LineSettings expected;
        expected.baud = c.baud;
        expected.stopBits = c.twoStop ? 2 : 1;
        expected.flow = c.flow;
        EXPECT_TRUE(WaitFor([&] { return ReadNotice(NoticePath()).settings == expected; }))
            << ReadNotice(NoticePath()).settings.Describe();
        // Read without another wait: the peer must already be set once the notice shows the new
        // settings.
        termios peer{};
        ASSERT_EQ(tcgetattr(m_con, &peer), 0);
        EXPECT_EQ(cfgetospeed(&peer), c.speed);
        EXPECT_EQ((peer.c_cflag & CSTOPB) != 0, c.twoStop);
        EXPECT_EQ((peer.c_cflag & CRTSCTS) != 0, c.rtscts);
        // The peer's data path stays raw: software flow control would eat its bytes.
        EXPECT_EQ(peer.c_iflag & (IXON | IXOFF), 0u);
    }
    // Holds the XON and XOFF characters and a byte above 127. The last row turned software flow
    // control off on the port, so they should pass as plain data.
    const std::string data("\x11\x13 raw \xff", 8);
    EXPECT_EQ(WriteAndRead(m_com, data, m_con, data.size()), data);
}

TEST_F(PairLineTest, AProgramThatClearsEveryLocalFlagIsStillFollowed)
{
    termios tio{};
    ASSERT_EQ(tcgetattr(m_com, &tio), 0);
    tio.c_lflag = 0; // built from nothing, as many serial programs do
    cfsetspeed(&tio, B4800);
    ASSERT_EQ(tcsetattr(m_com, TCSANOW, &tio), 0);
    EXPECT_TRUE(WaitFor([&] { return ReadNotice(NoticePath()).settings.baud == 4800; }));
    // Clearing c_lflag also clears EXTPROC, the flag under which Linux packet mode reports changed
    // settings. The change to 4800 is the one that clears it; this one shows that later changes
    // are still noticed.
    SetPort(B19200, false, false);
    EXPECT_TRUE(WaitFor([&] { return ReadNotice(NoticePath()).settings.baud == 19200; }));
}

// A program that sets its speed and writes at once: the peer end shows the speed by the
// time it can read the bytes. The change comes with no status from the kernel (the
// application's line discipline is its own), so the daemon compares before it relays.
TEST_F(PairLineTest, ASpeedSetJustBeforeWritingShowsOnThePeerBeforeTheBytes)
{
    for (const speed_t speed : {B9600, B57600, B1200, B115200}) {
        SCOPED_TRACE(speed);
        SetPort(speed, false, false);
        ASSERT_EQ(WriteAndRead(m_com, "x", m_con, 1), "x");
        termios peer{};
        ASSERT_EQ(tcgetattr(m_con, &peer), 0);
        EXPECT_EQ(cfgetospeed(&peer), speed);
    }
}

// What the application sets is what it reads back: the daemon adds nothing (EXTPROC, which
// would hand the application's line editing to the daemon, least of all).
TEST_F(PairLineTest, TheApplicationsSettingsStayExactlyAsItSetThem)
{
    termios set{};
    ASSERT_EQ(tcgetattr(m_com, &set), 0);
    EXPECT_EQ(set.c_lflag & EXTPROC, 0u) << "a new pair's line has EXTPROC";
    set.c_lflag = ICANON | ECHO;
    cfsetspeed(&set, B2400);
    ASSERT_EQ(tcsetattr(m_com, TCSANOW, &set), 0);
    EXPECT_TRUE(WaitFor([&] { return ReadNotice(NoticePath()).settings.baud == 2400; }));
    termios now{};
    ASSERT_EQ(tcgetattr(m_com, &now), 0);
    EXPECT_EQ(now.c_lflag, set.c_lflag);
}

TEST_F(PairLineTest, FlushingOutputDiscardsWhatThePeerHasNotRead)
{
    const LineNotice before = ReadNotice(NoticePath());
    ASSERT_EQ(write(m_com, "stale", 5), 5);
    // The daemon takes the bytes into the peer's queue; the application then flushes.
    ASSERT_TRUE(WaitFor([&] {
        int queued = 0;
        // All five bytes must be in CON5's input queue first, so that the flush has to reach data
        // already delivered to the peer.
        return ioctl(m_con, FIONREAD, &queued) == 0 && queued == 5;
    }));
    ASSERT_EQ(tcflush(m_com, TCOFLUSH), 0);
    EXPECT_TRUE(WaitFor(
        [&] { return ReadNotice(NoticePath()).outputFlushes == before.outputFlushes + 1; }));
    // Sent only after the flush was counted, or it could be discarded too. Any stale byte left
    // over would come first among the five read.
    EXPECT_EQ(WriteAndRead(m_com, "fresh", m_con, 5), "fresh");
}

TEST_F(PairLineTest, FlushingInputCountsInTheNotice)
{
    const LineNotice before = ReadNotice(NoticePath());
    ASSERT_EQ(tcflush(m_com, TCIFLUSH), 0);
    EXPECT_TRUE(WaitFor([&] {
        const LineNotice now = ReadNotice(NoticePath());
        // Exactly one more input flush and no output flush: the two directions must not be mixed
        // up.
        return now.inputFlushes == before.inputFlushes + 1 &&
               now.outputFlushes == before.outputFlushes;
    }));
    EXPECT_EQ(WriteAndRead(m_con, "after", m_com, 5), "after");
}

TEST_F(PairLineTest, DeletingThePairRemovesItsNotice)
{
    close(m_com);
    // Keeps TearDown from closing the same number again.
    m_com = -1;
    // The notice must exist first, or its absence afterwards would prove nothing.
    ASSERT_TRUE(WaitFor([&] { return access(NoticePath().c_str(), F_OK) == 0; }));
    ASSERT_TRUE(DeletePair("COM5")) << VspdLastErrorMessage();
    // No wait here: the file has to be gone by the time DeletePair returns, even with CON5 still
    // open in this test.
    EXPECT_NE(access(NoticePath().c_str(), F_OK), 0);
}

} // namespace
