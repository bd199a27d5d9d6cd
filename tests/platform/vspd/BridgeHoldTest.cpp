// The daemon's side of the direct path, with the test as the bridge: "take CON5" hands
// over COM5's pty master, the pair stops relaying while the connection is held, and its
// end gives the pair back with whatever the bridge returned.
#include "core/FdPassing.h"
#include "core/UniqueFd.h"
#include "platform/vspd/vspdctl.h"
#include "tests/support/BusSession.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct Taken
{
    UniqueFd hold;
    UniqueFd master;
    std::string reply; // the answer line and the bytes that followed it
};

Taken Take(const std::string& socketPath, const std::string& end)
{
    Taken taken;
    taken.hold.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    const timeval limit{20, 0};
    setsockopt(taken.hold.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (connect(taken.hold.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        return taken;
    }
    const std::string request = "take " + end + "\n";
    (void)send(taken.hold.Get(), request.data(), request.size(), MSG_NOSIGNAL);
    std::string piece;
    UniqueFd passed;
    while (taken.reply.find('\n') == std::string::npos &&
           ReceiveWithDescriptor(taken.hold.Get(), piece, passed) > 0) {
        taken.reply += piece;
        if (passed.Valid()) {
            taken.master = std::move(passed);
        }
    }
    return taken;
}

// What the application writes, as the holder reads it from the master in packet mode:
// a status byte the kernel still had for the line (its opener's settings) may come first.
std::string ThroughMaster(int application, const std::string& written, int master)
{
    std::string got = WriteAndRead(application, written, master, written.size() + 1);
    while (!got.empty() && got[0] != '\0') {
        got.erase(0, 1);
        got += WriteAndRead(application, "", master, written.size() + 1 - got.size());
    }
    return got;
}

class BridgeHoldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bus.StartDaemon());
        ASSERT_TRUE(CreatePair("COM5", "CON5")) << VspdLastErrorMessage();
        m_com.Reset(OpenPort(m_bus.PortPath("COM5")));
        m_con.Reset(OpenPort(m_bus.PortPath("CON5")));
        ASSERT_TRUE(m_com.Valid() && m_con.Valid());
    }

    BusSession m_bus;
    UniqueFd m_com;
    UniqueFd m_con;
};

TEST_F(BridgeHoldTest, TheHolderRelaysTheMasterAndItsEndGivesThePairBack)
{
    const struct
    {
        std::string lastWords; // what the bridge sends before it lets go
        std::string toApplication;
        std::string toPeer;
    } cases[] = {
        {"back 3 2\nabcXY", "abc", "XY"},
        {"", "", ""},                // a bridge that died
        {"back 9 9\nshort", "", ""}, // not a message: dropped whole
        {"give 1 0\nz", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastWords);
        Taken taken = Take(m_bus.SocketPath(), "CON5");
        ASSERT_EQ(taken.reply, "ok 0 0\n");
        ASSERT_TRUE(taken.master.Valid());
        int number = -1;
        EXPECT_EQ(ioctl(taken.master.Get(), TIOCGPTN, &number), 0) << "not a pty master";
        EXPECT_EQ(Take(m_bus.SocketPath(), "CON5").reply.substr(0, 8), "err 170 ")
            << "a held pair was handed over twice";
        // The bridge writes the master; it reads the application's bytes behind the
        // packet header, and the daemon relays none of them.
        const int master = taken.master.Get();
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        EXPECT_EQ(WriteAndRead(master, "direct", m_com.Get(), 6), "direct");
        EXPECT_EQ(ThroughMaster(m_com.Get(), "hi", master), std::string("\0hi", 3));
        EXPECT_EQ(WriteAndRead(m_com.Get(), "", m_con.Get(), 1, 200), "");

        ASSERT_EQ(send(taken.hold.Get(), c.lastWords.data(), c.lastWords.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(c.lastWords.size()));
        taken.master.Reset();
        taken.hold.Reset();
        EXPECT_EQ(WriteAndRead(m_com.Get(), "", m_com.Get(), c.toApplication.size()),
                  c.toApplication);
        // Relaying again, behind what was given back toward the peer end.
        EXPECT_EQ(WriteAndRead(m_com.Get(), "after", m_con.Get(), c.toPeer.size() + 5),
                  c.toPeer + "after");
        EXPECT_EQ(WriteAndRead(m_con.Get(), "back", m_com.Get(), 4), "back");
    }
}

TEST_F(BridgeHoldTest, OnlyAPairsPeerEndIsHandedOver)
{
    EXPECT_EQ(Take(m_bus.SocketPath(), "COM5").reply.substr(0, 6), "err 2 ");
    EXPECT_EQ(Take(m_bus.SocketPath(), "CON9").reply.substr(0, 6), "err 2 ");
    EXPECT_EQ(Take(m_bus.SocketPath(), "../CON5").reply.substr(0, 7), "err 87 ");
}

// Deleting a held pair ends the hold: the bridge reads the end of its connection.
TEST_F(BridgeHoldTest, DeletingTheHeldPairEndsTheHold)
{
    Taken taken = Take(m_bus.SocketPath(), "CON5");
    ASSERT_EQ(taken.reply, "ok 0 0\n");
    m_com.Reset();
    ASSERT_TRUE(DeletePair("COM5")) << VspdLastErrorMessage();
    char byte = 0;
    EXPECT_EQ(recv(taken.hold.Get(), &byte, 1, 0), 0);
}

} // namespace
