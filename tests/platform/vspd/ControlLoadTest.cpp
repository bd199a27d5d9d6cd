// The control socket under many callers at once, idle connections and oversized
// requests: every caller of a living daemon gets its answer.
#include "platform/vspd/vspdctl.h"
#include "tests/support/BusSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Drives the daemon from two sides: through the library's CreatePair, and through raw stream
// sockets that can stay silent or send what the library would not. ConnectTo gives such a socket,
// or -1 when the socket or the connection fails, and the caller closes it. ReadToEnd then blocks
// until the daemon hangs up, so it suits only a connection the daemon is going to end. The fixture
// starts a daemon for each test.
int ConnectTo(const std::string& socketPath)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What the daemon sent up to its clean hangup; a reset shows as "[error text]".
std::string ReadToEnd(int fd)
{
    std::string reply;
    char buffer[512];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    if (n < 0) {
        // Added to the reply, so an exact comparison fails on a reset even when the full answer
        // came first.
        reply += std::string("[") + std::strerror(errno) + "]";
    }
    return reply;
}

class ControlLoadTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_bus.StartDaemon()); }
    BusSession m_bus;
};

TEST_F(ControlLoadTest, TwoHundredConcurrentCreatesAreAllAnswered)
{
    constexpr int Callers = 200;
    // Sized before the threads start and never grown: each thread writes only its own slot, so no
    // lock is needed. Zero stands for success.
    std::vector<std::uint32_t> errors(Callers, 0);
    std::vector<std::string> messages(Callers);
    std::atomic<int> ready{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < Callers; ++i) {
        callers.emplace_back([&, i] {
            const std::string port = "COM" + std::to_string(3 + i);
            const std::string peer = "CON" + std::to_string(3 + i);
            ++ready;
            // Holds each thread until all 200 exist, so that the calls overlap; otherwise early
            // callers could finish before later ones start.
            while (ready.load() < Callers) {
                std::this_thread::yield(); // start together
            }
            if (!CreatePair(port.c_str(), peer.c_str())) {
                errors[static_cast<std::size_t>(i)] = VspdLastError();
                messages[static_cast<std::size_t>(i)] = VspdLastErrorMessage();
            }
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    for (int i = 0; i < Callers; ++i) {
        EXPECT_EQ(errors[static_cast<std::size_t>(i)], 0u)
            << "COM" << 3 + i << ": " << messages[static_cast<std::size_t>(i)];
    }
    // Samples six links: COM3, COM40, COM77, COM114, COM151 and COM188.
    for (int i = 0; i < Callers; i += 37) {
        EXPECT_EQ(access(m_bus.PortPath("COM" + std::to_string(3 + i)).c_str(), F_OK), 0);
    }
}

TEST_F(ControlLoadTest, IdleConnectionsDoNotLockCallersOut)
{
    std::vector<int> idle;
    for (int i = 0; i < 70; ++i) {
        const int fd = ConnectTo(m_bus.SocketPath());
        ASSERT_GE(fd, 0) << i;
        idle.push_back(fd);
    }
    // Must run while the 70 silent connections are still open; the result is kept so that they are
    // closed before it is judged.
    const bool created = CreatePair("COM5", "CON5");
    const std::uint32_t error = VspdLastError();
    for (const int fd : idle) {
        close(fd);
    }
    EXPECT_TRUE(created) << error;
}

TEST_F(ControlLoadTest, ATenKilobyteRequestIsToldItIsTooLong)
{
    const int fd = ConnectTo(m_bus.SocketPath());
    ASSERT_GE(fd, 0);
    const std::string line = std::string(10 * 1024, 'x') + "\n";
    ASSERT_EQ(send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    EXPECT_EQ(ReadToEnd(fd), "err 87 request too long\n");
    close(fd);

    // The same once more without a newline, sent while the daemon already answered.
    const int again = ConnectTo(m_bus.SocketPath());
    ASSERT_GE(again, 0);
    const std::string endless(64 * 1024, 'y');
    // All 65536 bytes must be accepted. MSG_NOSIGNAL turns a closed peer into a failed assertion
    // instead of a SIGPIPE that ends the test program.
    ASSERT_EQ(send(again, endless.data(), endless.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(endless.size()));
    // Ends the input in place of the newline, while the reading direction stays open for the
    // answer.
    shutdown(again, SHUT_WR);
    EXPECT_EQ(ReadToEnd(again), "err 87 request too long\n");
    close(again);
}

} // namespace
