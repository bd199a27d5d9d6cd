// The whole road of a line setting: a pyserial program on COM5 sets its port, the pair
// shows it on CON5, com2tcp --telnet sends it by RFC 2217, and the serial line of a
// server nobody here wrote takes it: pyserial's PortManager and ser2net, each on a pty of
// its own whose other end echoes. After each change a 1 MiB echo comes back byte-exact.
#include "tests/platform/com2tcp/TestPty.h"
#include "tests/support/Com2tcpRunner.h"
#include "tests/support/HeldPort.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPairBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int StartMs = 30000;
constexpr int StepMs = 180000;

// The server's serial device: whatever its server writes to the pty comes back.
class PtyEcho
{
public:
    explicit PtyEcho(int master) : m_master(master), m_thread([this] { Run(); }) {}
    ~PtyEcho()
    {
        m_stop = true;
        m_thread.join();
    }
    PtyEcho(const PtyEcho&) = delete;
    PtyEcho& operator=(const PtyEcho&) = delete;

private:
    void Run()
    {
        std::vector<char> pending;
        char buffer[16384];
        while (!m_stop) {
            pollfd fd{m_master, static_cast<short>(pending.empty() ? POLLIN : POLLIN | POLLOUT), 0};
            if (poll(&fd, 1, 50) <= 0) {
                continue;
            }
            if ((fd.revents & POLLIN) && pending.size() < (1u << 20)) {
                const ssize_t n = read(m_master, buffer, sizeof buffer);
                if (n > 0) {
                    pending.insert(pending.end(), buffer, buffer + n);
                }
            }
            if (!pending.empty()) {
                const ssize_t n = write(m_master, pending.data(), pending.size());
                if (n > 0) {
                    pending.erase(pending.begin(), pending.begin() + n);
                }
            }
            if (fd.revents & POLLHUP) {
                m_stop = true; // the server closed the device and nothing else holds it
            }
        }
    }

    int m_master;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

enum class Server
{
    Pyserial,
    Ser2net,
};

class Com2tcpRfc2217 : public testing::TestWithParam<Server>
{
protected:
    // Starts the server on the pty and returns its TCP port, 0 on failure.
    int StartServer()
    {
        if (GetParam() == Server::Pyserial) {
            const std::string script = std::string(std::getenv("PELRIN_SOURCE_DIR")) +
                                       "/tests/platform/com2tcp/rfc2217_server.py";
            std::string line;
            if (!m_server.Start({"/usr/bin/python3", script, m_device.SlavePath()}) ||
                !m_server.WaitForLine("listening on port", StartMs, &line)) {
                return 0;
            }
            return PortFromLine(line);
        }
        // ser2net listens on loopback only, announces nothing (no mDNS) and takes no
        // lock files; the bridge retries until it is up.
        const int port = m_serverPort.Port();
        const std::string config =
            "connection: &pelrin#  accepter: telnet(rfc2217),tcp,127.0.0.1," +
            std::to_string(port) + "#  connector: serialdev," + m_device.SlavePath() +
            ",115200n81,local#  options:#    kickolduser: true#    mdns: false#";
        if (!m_server.Start(
                {"/usr/sbin/ser2net", "-n", "-u", "-P", m_dir.File("ser2net.pid"), "-Y", config})) {
            return 0;
        }
        return port;
    }

    TempDir m_dir;
    TestPty m_device;
    const HeldTcpPort m_serverPort; // ser2net's, which it takes with SO_REUSEADDR
    ChildProcess m_server;
};

TEST_P(Com2tcpRfc2217, TheServersLineFollowsTheApplicationsPort)
{
    if (GetParam() == Server::Ser2net && access("/usr/sbin/ser2net", X_OK) != 0) {
        GTEST_SKIP() << "ser2net is not installed (scripts/ensure-deps.sh installs it)";
    }
    TestPairBus bus;
    std::string error;
    ASSERT_TRUE(bus.StartWithPair("COM5", "CON5", &error)) << error;
    const int port = StartServer();
    ASSERT_GT(port, 0);
    PtyEcho echo(m_device.Master());
    ChildProcess bridge;
    ASSERT_TRUE(StartCom2tcp(bridge,
                             {"--telnet", bus.PortPath("CON5"), "127.0.0.1", std::to_string(port)},
                             "connected peer="));

    ChildProcess application;
    const std::string script =
        std::string(std::getenv("PELRIN_SOURCE_DIR")) + "/tests/platform/com2tcp/rfc2217_client.py";
    ASSERT_TRUE(application.Start(
        {"/usr/bin/python3", script, bus.PortPath("COM5"), m_device.SlavePath()}));
    for (const char* step : {"9600", "57600"}) {
        std::string line;
        EXPECT_TRUE(application.WaitForLine(std::string("settled ") + step, StepMs, &line)) << line;
        RecordProperty(std::string("settled_") + step, line);
        EXPECT_TRUE(application.WaitForLine(std::string("echo ") + step + " ok", StepMs, &line))
            << line;
    }
    EXPECT_TRUE(application.WaitForLine("done", StepMs));
    // It ends by itself after "done"; the signal only comes if it hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StepMs);
    while (application.Running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int status = application.Stop(SIGKILL);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

INSTANTIATE_TEST_SUITE_P(Peers, Com2tcpRfc2217, testing::Values(Server::Pyserial, Server::Ser2net),
                         [](const testing::TestParamInfo<Server>& info) {
                             return info.param == Server::Pyserial ? "pyserial" : "ser2net";
                         });

} // namespace
