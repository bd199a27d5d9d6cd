// A serial program keeps its port across a crash of the daemon: the pair's ptys are
// kept outside the daemon (our holder process, or systemd's descriptor store) and the
// next daemon takes them back, so bytes flow again without the program reopening.
#include "core/FdPassing.h"
#include "core/UniqueFd.h"
#include "platform/vspd/vspdctl.h"
#include "tests/support/BusSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::string TestScript(const std::string& name)
{
    return std::string(std::getenv("PELRIN_SOURCE_DIR")) + "/tests/platform/vspd/" + name;
}

// Stands in for systemd's service manager on the notify socket: keeps what the daemon
// stores (FDSTORE=1, FDSTOREREMOVE=1) and hands it back at the next start.
class FakeServiceManager
{
public:
    explicit FakeServiceManager(const std::string& path) : m_path(path)
    {
        m_socket.Reset(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        m_bound = bind(m_socket.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }

    bool Bound() const { return m_bound; }
    std::string Environment() const { return "NOTIFY_SOCKET=" + m_path; }

    // Takes every message waiting; true once "READY=1" came since the last call.
    bool Pump()
    {
        bool ready = false;
        for (;;) {
            std::string message;
            UniqueFd fd;
            if (ReceiveWithDescriptor(m_socket.Get(), message, fd) <= 0) {
                return ready;
            }
            const auto name = Field(message, "FDNAME=");
            if (message.find("FDSTORE=1") != std::string::npos && fd.Valid()) {
                m_store[name] = std::move(fd);
            } else if (message.find("FDSTOREREMOVE=1") != std::string::npos) {
                m_store.erase(name);
            }
            ready = ready || message.find("READY=1") != std::string::npos;
        }
    }

    bool WaitReady(int timeoutMs)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Pump()) {
                return true;
            }
            pollfd pfd{m_socket.Get(), POLLIN, 0};
            poll(&pfd, 1, 100);
        }
        return false;
    }

    std::size_t Stored() const { return m_store.size(); }

    // What a restart gets: the descriptors and LISTEN_FDS / LISTEN_FDNAMES.
    std::vector<int> Descriptors() const
    {
        std::vector<int> fds;
        for (const auto& [name, fd] : m_store) {
            fds.push_back(fd.Get());
        }
        return fds;
    }
    std::vector<std::string> ListenEnvironment() const
    {
        std::string names;
        for (const auto& [name, fd] : m_store) {
            names += (names.empty() ? "" : ":") + name;
        }
        return {"LISTEN_FDS=" + std::to_string(m_store.size()), "LISTEN_FDNAMES=" + names};
    }

private:
    static std::string Field(const std::string& message, const std::string& key)
    {
        const auto at = message.find(key);
        if (at == std::string::npos) {
            return {};
        }
        const auto end = message.find('\n', at);
        return message.substr(at + key.size(),
                              end == std::string::npos ? end : end - at - key.size());
    }

    std::string m_path;
    UniqueFd m_socket;
    bool m_bound = false;
    std::map<std::string, UniqueFd> m_store;
};

// Writes line to the bridge's end and expects the client's echo back there.
void ExpectEcho(int con, ChildProcess& client, const std::string& line)
{
    const std::string echo = "echo:" + line + "\n";
    EXPECT_EQ(WriteAndRead(con, line + "\n", con, echo.size()), echo) << line;
    EXPECT_TRUE(client.WaitForLine("got " + line, 10000)) << line;
}

class CrashSurvivalTest : public ::testing::Test
{
protected:
    // Opens the pair, starts the client on COM5 and checks the line works.
    void StartClient()
    {
        ASSERT_TRUE(CreatePair("COM5", "CON5")) << VspdLastErrorMessage();
        m_con.Reset(OpenPort(m_bus.PortPath("CON5")));
        ASSERT_TRUE(m_con.Valid());
        ASSERT_TRUE(m_client.Start(
            {"/usr/bin/python3", TestScript("serial_client.py"), m_bus.PortPath("COM5")}));
        ASSERT_TRUE(m_client.WaitForLine("open", 20000));
        ASSERT_EQ(WriteAndRead(m_con.Get(), "", m_con.Get(), 6), "hello\n");
        ExpectEcho(m_con.Get(), m_client, "before");
    }

    void ExpectLineBack()
    {
        // The same descriptors on both sides: the client never reopened, nor did we.
        ExpectEcho(m_con.Get(), m_client, "after");
        ExpectEcho(m_con.Get(), m_client, "again");
        EXPECT_TRUE(m_client.Running());
        const int reopened = OpenPort(m_bus.PortPath("COM5"));
        EXPECT_GE(reopened, 0) << "the link leads to the kept pty again";
        close(reopened);
    }

    BusSession m_bus;
    UniqueFd m_con;
    ChildProcess m_client;
};

TEST_F(CrashSurvivalTest, AClientKeepsItsPortAcrossAKillAndRestartWithTheHolder)
{
    ASSERT_TRUE(m_bus.StartDaemon());
    StartClient();
    ASSERT_TRUE(m_bus.StopDaemon(SIGKILL));
    ASSERT_TRUE(m_bus.StartDaemon());
    ExpectLineBack();
}

TEST_F(CrashSurvivalTest, AClientKeepsItsPortAcrossAKillAndRestartUnderAServiceManager)
{
    FakeServiceManager manager(m_bus.Root() + "/notify");
    ASSERT_TRUE(manager.Bound());
    ASSERT_TRUE(m_bus.StartDaemonWith({}, {manager.Environment()}, {}));
    ASSERT_TRUE(manager.WaitReady(10000));
    StartClient();
    manager.Pump();
    EXPECT_EQ(manager.Stored(), 4u) << "master and held slave of each end";
    ASSERT_TRUE(m_bus.StopDaemon(SIGKILL));
    manager.Pump();

    // As systemd restarts a service: the kept descriptors from 3 on, LISTEN_PID its pid.
    std::vector<std::string> env = manager.ListenEnvironment();
    env.push_back(manager.Environment());
    ASSERT_TRUE(m_bus.StartDaemonWith({"/bin/sh", "-c", "LISTEN_PID=$$ exec \"$0\""}, env,
                                      manager.Descriptors()));
    ExpectLineBack();
    manager.Pump();
    EXPECT_EQ(manager.Stored(), 4u);
}

} // namespace
