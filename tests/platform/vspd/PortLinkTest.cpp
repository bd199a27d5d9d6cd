// Where a port link leads once the daemon or its pty holder has died: to the pair's pty
// or nowhere, never to a file of a process that got the dead one's pid or to a terminal
// that got the pty's number. And the holder serves only its daemon, and is replaced
// when it dies.
#include "core/FdPassing.h"
#include "core/UniqueFd.h"
#include "platform/vspd/vspdctl.h"
#include "tests/platform/vspd/Namespaces.h"
#include "tests/support/BusSession.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string LinkTarget(const std::string& path)
{
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// The process a port link leads through: /proc/<pid>/fd/...
pid_t PidInLink(const std::string& link)
{
    const std::string target = LinkTarget(link);
    return target.starts_with("/proc/") ? static_cast<pid_t>(std::atol(target.c_str() + 6)) : 0;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // poll the condition
    }
    return true;
}

// A process that took pid: every descriptor from 3 to 255 is a copy of what
// opens (a file of its own, a folder), as any program's may be.
class Decoy
{
public:
    Decoy(pid_t pid, const std::string& what)
    {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0 || !SetNextPid(pid)) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            const int told = fcntl(ready[1], F_DUPFD, 256);
            const int fd = open(what.c_str(), O_RDONLY);
            for (int n = 3; n < 256 && fd >= 0; ++n) {
                dup2(fd, n);
            }
            (void)!write(told, "x", 1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char byte;
        m_ready = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~Decoy()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Decoy(const Decoy&) = delete;
    Decoy& operator=(const Decoy&) = delete;

    bool Took(pid_t pid) const { return m_ready && m_pid == pid; }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};

// What opening a port gives now: "the pair's pty", "nothing (reason)", or what else.
std::string WhereItLeads(const std::string& port, const std::string& pairPty)
{
    UniqueFd fd(OpenPort(port));
    if (!fd.Valid()) {
        return std::string("nothing (") + std::strerror(errno) + ")";
    }
    const std::string reached = LinkTarget("/proc/self/fd/" + std::to_string(fd.Get()));
    return reached == pairPty ? "the pair's pty" : "another file: " + reached;
}

void KillAndReap(ChildProcess& daemon)
{
    (void)daemon.Stop(SIGKILL);
}

class PortLinkTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // A daemon of a pid namespace of ours left its pid, which means another process
        // out here: never signal it.
        unlink((m_bus.VcomDir() + "/.vspbusd/vspbusd.pid").c_str());
    }

    BusSession m_bus;
};

TEST_F(PortLinkTest, AfterADeathThePortLeadsToItsPtyOrNowhereWhateverReusesThePid)
{
    const std::string file = m_bus.Root() + "/decoy-file";
    const std::string folder = m_bus.Root() + "/decoy-folder";
    ASSERT_EQ(system(("echo decoy > " + file + " && mkdir " + folder).c_str()), 0);
    const std::string com5 = m_bus.PortPath("COM5");
    const std::string result = InPrivateNamespaces(true, [&]() -> std::string {
        ChildProcess daemon;
        if (!daemon.Start({BuiltProgram("vspbusd")}, m_bus.Environment()) ||
            !daemon.WaitForLine("vspbusd: ready", 20000)) {
            return "the daemon did not start";
        }
        if (!CreatePair("COM5", "CON5")) {
            return std::string("CreatePair: ") + VspdLastErrorMessage();
        }
        const std::string pty = [&] {
            UniqueFd fd(OpenPort(com5));
            return LinkTarget("/proc/self/fd/" + std::to_string(fd.Get()));
        }();
        const pid_t daemonPid = daemon.Pid();
        const pid_t holderPid = PidInLink(com5);
        std::string seen;
        KillAndReap(daemon);
        {
            // The daemon's pid, with a file at every descriptor number it might have used.
            Decoy decoy(daemonPid, file);
            if (!decoy.Took(daemonPid)) {
                return "the daemon's pid was not reused";
            }
            seen += "daemon dead: " + WhereItLeads(com5, pty) + "\n";
        }
        kill(holderPid, SIGKILL);
        if (!WaitFor([&] { return ProcessGone(holderPid); })) {
            return "the holder did not end";
        }
        // Its orphan is ours to reap: we are the first process of this pid namespace.
        waitpid(holderPid, nullptr, 0);
        for (const std::string& what : {file, folder}) {
            Decoy decoy(holderPid, what);
            if (!decoy.Took(holderPid)) {
                return "the holder's pid was not reused";
            }
            seen += "both dead, pid reused: " + WhereItLeads(com5, pty) + "\n";
        }
        // The pty's number goes to the next terminal (this devpts instance is ours alone).
        std::vector<UniqueFd> terminals;
        bool taken = false;
        while (!taken && terminals.size() < 8) {
            terminals.emplace_back(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
            char name[64] = "";
            taken = terminals.back().Valid() &&
                    ptsname_r(terminals.back().Get(), name, sizeof name) == 0 && pty == name;
        }
        if (!taken) {
            return seen + "no terminal got " + pty;
        }
        seen += "both dead, pty number reused: " + WhereItLeads(com5, pty) + "\n";
        return seen;
    });
    EXPECT_EQ(result, "daemon dead: the pair's pty\n"
                      "both dead, pid reused: nothing (Not a directory)\n"
                      "both dead, pid reused: nothing (No such file or directory)\n"
                      "both dead, pty number reused: nothing (No such file or directory)\n");
}

// Connects to the holder's socket as any program of the same user could.
UniqueFd Stranger(const BusSession& bus)
{
    UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s",
                  (bus.VcomDir() + "/.vspbusd/holder.sock").c_str());
    if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        fd.Reset();
    }
    return fd;
}

TEST_F(PortLinkTest, AStrangerOnTheHoldersSocketLeavesTheDaemonItsHolder)
{
    LogPipe log;
    ASSERT_TRUE(m_bus.StartDaemon(log.WriteEnd()));
    ASSERT_TRUE(CreatePair("COM5", "CON5")) << VspdLastErrorMessage();
    UniqueFd stranger = Stranger(m_bus);
    ASSERT_TRUE(stranger.Valid());
    // It may be turned away before it even asks.
    (void)SendWithDescriptor(stranger.Get(), "list", -1);
    ASSERT_TRUE(log.WaitForLine("holder: turned away pid " + std::to_string(getpid())));
    std::string answer;
    UniqueFd none;
    EXPECT_LE(ReceiveWithDescriptor(stranger.Get(), answer, none), 0) << "answered " << answer;

    // A pair made after the stranger came is kept all the same: it survives a kill.
    ASSERT_TRUE(CreatePair("COM6", "CON6")) << VspdLastErrorMessage();
    UniqueFd com(OpenPort(m_bus.PortPath("COM6")));
    UniqueFd con(OpenPort(m_bus.PortPath("CON6")));
    ASSERT_TRUE(com.Valid() && con.Valid());
    ASSERT_TRUE(m_bus.StopDaemon(SIGKILL));
    ASSERT_TRUE(m_bus.StartDaemon(log.WriteEnd()));
    EXPECT_TRUE(log.WaitForLine("took back pair COM6/CON6 as it was"));
    EXPECT_EQ(WriteAndRead(com.Get(), "after", con.Get(), 5), "after");
}

TEST_F(PortLinkTest, AKilledHolderIsReplacedAndHoldsEveryPairThroughTheDaemonsDeath)
{
    LogPipe log;
    ASSERT_TRUE(m_bus.StartDaemon(log.WriteEnd()));
    ASSERT_TRUE(CreatePair("COM5", "CON5")) << VspdLastErrorMessage();
    UniqueFd com(OpenPort(m_bus.PortPath("COM5")));
    UniqueFd con(OpenPort(m_bus.PortPath("CON5")));
    ASSERT_TRUE(com.Valid() && con.Valid());
    const pid_t holder = PidInLink(m_bus.PortPath("COM5"));
    ASSERT_GT(holder, 0);
    ASSERT_NE(holder, m_bus.DaemonPid());

    ASSERT_EQ(kill(holder, SIGKILL), 0);
    ASSERT_TRUE(log.WaitForLine("the pty holder (pid " + std::to_string(holder) + ") is gone"));
    const auto relinked = [&] {
        const pid_t now = PidInLink(m_bus.PortPath("COM5"));
        return now > 0 && now != holder && PidInLink(m_bus.PortPath("CON5")) == now;
    };
    ASSERT_TRUE(WaitFor(relinked));
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(holder); })) << "reaped once nothing names it";
    EXPECT_EQ(WriteAndRead(com.Get(), "while", con.Get(), 5), "while");

    ASSERT_TRUE(m_bus.StopDaemon(SIGKILL));
    UniqueFd reopened(OpenPort(m_bus.PortPath("COM5")));
    EXPECT_TRUE(reopened.Valid()) << "the new holder keeps the pty while no daemon runs";
    ASSERT_TRUE(m_bus.StartDaemon(log.WriteEnd()));
    EXPECT_TRUE(log.WaitForLine("took back pair COM5/CON5 as it was"));
    EXPECT_EQ(WriteAndRead(com.Get(), "after", con.Get(), 5), "after");
}

} // namespace
