// A log that nobody reads must not stop the daemon from relaying.
#include "platform/vspd/vspdctl.h"
#include "tests/support/BusSession.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A pipe whose buffer is full and whose write end blocks, as a reader that stopped
// leaves it.
class StalledPipe
{
public:
    StalledPipe()
    {
        if (pipe2(m_fds, O_CLOEXEC) != 0) {
            return;
        }
        fcntl(m_fds[1], F_SETFL, O_NONBLOCK);
        const std::string chunk(4096, 'x');
        while (write(m_fds[1], chunk.data(), chunk.size()) > 0) {
        }
        // The last partial chunk may leave a few bytes of room; fill those too.
        while (write(m_fds[1], "x", 1) > 0) {
        }
        fcntl(m_fds[1], F_SETFL, 0);
    }
    ~StalledPipe()
    {
        close(m_fds[0]);
        close(m_fds[1]);
    }
    StalledPipe(const StalledPipe&) = delete;
    StalledPipe& operator=(const StalledPipe&) = delete;

    int WriteEnd() const { return m_fds[1]; }

    // Reads everything waiting without blocking.
    std::string Drain()
    {
        fcntl(m_fds[0], F_SETFL, O_NONBLOCK);
        std::string text;
        char buffer[65536];
        ssize_t n;
        while ((n = read(m_fds[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

private:
    int m_fds[2] = {-1, -1};
};

TEST(DaemonLogTest, AStalledStderrPipeNeverStopsTheRelay)
{
    BusSession bus;
    // Each damaged line of the record is logged at the start: far more than the pipe
    // and the daemon's own buffer hold.
    ASSERT_EQ(mkdir(bus.StateDir().c_str(), 0700), 0);
    {
        std::ofstream record(bus.StateDir() + "/pairs");
        record << "COM3 CON3\n";
        for (int i = 0; i < 3000; ++i) {
            record << "damaged line number " << i << "\n";
        }
    }
    StalledPipe log;
    ASSERT_TRUE(bus.StartDaemon(log.WriteEnd())) << "logging blocked the start";
    ASSERT_TRUE(CreatePair("COM5", "CON5")) << VspdLastErrorMessage();
    for (const char* end : {"COM3", "COM5"}) {
        std::string peer = end;
        peer[2] = 'N';
        const int com = OpenPort(bus.PortPath(end));
        const int con = OpenPort(bus.PortPath(peer));
        ASSERT_GE(com, 0);
        ASSERT_GE(con, 0);
        EXPECT_EQ(WriteAndRead(com, "relayed", con, 7), "relayed") << end;
        EXPECT_EQ(WriteAndRead(con, "and back", com, 8), "and back") << end;
        close(com);
        close(con);
    }

    // Once the log is read again, it says how many lines were lost. The daemon writes
    // before it answers, so what a call logged is in the pipe when the call returns.
    std::string after = log.Drain();
    for (int n = 10; n < 20 && after.find("log lines dropped") == std::string::npos; ++n) {
        const std::string port = "COM" + std::to_string(n);
        ASSERT_TRUE(CreatePair(port.c_str(), ("CON" + std::to_string(n)).c_str()));
        after += log.Drain();
    }
    EXPECT_NE(after.find("dropping a damaged line"), std::string::npos);
    EXPECT_NE(after.find("log lines dropped"), std::string::npos);
}

} // namespace
