// A container on the same host (any process in a mount namespace with a devpts instance
// of its own) holds slaves named as ours, /dev/pts/0 and on: none of them is our port.
#include "core/UniqueFd.h"
#include "platform/vspd/vspdctl.h"
#include "tests/platform/vspd/Namespaces.h"
#include "tests/support/BusSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

std::string OpenedName(int fd)
{
    char target[PATH_MAX];
    const ssize_t n =
        readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

int PtyNumber(const std::string& slave)
{
    return std::atoi(slave.c_str() + slave.rfind('/') + 1);
}

// What runs in the container: a program (as a container's are, so that a daemon of the
// same user may look at its descriptors) holding the slaves /dev/pts/0 to
// /dev/pts/<argv[1]> of the container's devpts, until its standard input ends.
constexpr const char* HoldSlaves = R"(
import os, sys
held = []
for n in range(int(sys.argv[1]) + 1):
    master, slave = os.openpty()
    if os.ttyname(slave) != "/dev/pts/%d" % n:
        sys.stdout.write("got " + os.ttyname(slave))
        sys.exit(1)
    held += [master, slave]
sys.stdout.write("ok")
sys.stdout.flush()
sys.stdin.read()
)";

// The container: a mount namespace with a devpts instance of its own, holding its slaves
// of the same names as ours until it goes.
class Container
{
public:
    explicit Container(int last)
    {
        int ready[2];
        int stop[2];
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(stop, O_CLOEXEC) != 0) {
            m_state = "pipe failed";
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            close(stop[1]); // the program's input ends with the test's end only
            const std::string failure = InPrivateNamespaces(false, [&]() -> std::string {
                dup2(stop[0], STDIN_FILENO);
                dup2(ready[1], STDOUT_FILENO);
                execl("/usr/bin/python3", "python3", "-c", HoldSlaves, std::to_string(last).c_str(),
                      static_cast<char*>(nullptr));
                return std::string("python3: ") + std::strerror(errno);
            });
            (void)!write(ready[1], failure.data(), failure.size());
            _exit(0);
        }
        close(ready[1]);
        close(stop[0]);
        m_stop = stop[1];
        char buffer[256];
        const ssize_t n = read(ready[0], buffer, sizeof buffer);
        m_state = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "the container ended";
        close(ready[0]);
    }
    ~Container()
    {
        close(m_stop);
        if (m_pid > 0) {
            waitpid(m_pid, nullptr, 0);
        }
    }
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // "ok" while it holds them, else why not.
    const std::string& State() const { return m_state; }

private:
    pid_t m_pid = -1;
    int m_stop = -1;
    std::string m_state;
};

TEST(ForeignPtyTest, SlavesOfAnotherDevptsNamedAsOursAreNoApplicationOfOurs)
{
    BusSession bus;
    LogPipe log;
    ASSERT_TRUE(bus.StartDaemon(log.WriteEnd()));
    ASSERT_TRUE(CreatePair("COM5", "CON5")) << VspdLastErrorMessage();
    std::string slave;
    {
        UniqueFd com(OpenPort(bus.PortPath("COM5")));
        ASSERT_TRUE(com.Valid());
        slave = OpenedName(com.Get());
        // Ours does count.
        EXPECT_FALSE(DeletePair("COM5"));
        EXPECT_EQ(VspdLastError(), static_cast<uint32_t>(VSPD_E_BUSY));
    }
    Container container(PtyNumber(slave) + 1);
    ASSERT_EQ(container.State(), "ok");

    // Exclusive mode set and left: released although the container holds its own
    // /dev/pts/N. Root opens through exclusive mode, so it asks the port's mode instead.
    {
        UniqueFd com(OpenPort(bus.PortPath("COM5")));
        ASSERT_TRUE(com.Valid());
        ASSERT_EQ(ioctl(com.Get(), TIOCEXCL), 0);
    }
    const auto released = [&] {
        UniqueFd com(OpenPort(bus.PortPath("COM5")));
        int exclusive = 1;
        return com.Valid() && ioctl(com.Get(), TIOCGEXCL, &exclusive) == 0 && exclusive == 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!released() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // poll for the release
    }
    EXPECT_TRUE(released()) << "exclusive mode stayed on\n" << log.Text();

    EXPECT_TRUE(DeletePair("COM5")) << VspdLastErrorMessage();
}

} // namespace
