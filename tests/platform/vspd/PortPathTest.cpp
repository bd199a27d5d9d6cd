// What opening $VCOM_DIR/COM5 reaches: the pair, as a serial port would behave, and
// nothing else once the daemon is gone.
#include "platform/vspd/vspdctl.h"
#include "tests/support/BusSession.h"
#include "tests/support/HeldPort.h"
#include "tests/support/ProgramCopies.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr uid_t OrdinaryUser = 65534; // root may open an exclusive tty anyway

// Runs body as an ordinary user (in a child that gives up root when we are root) and
// returns its verdict: empty for success, else what went wrong. The daemon it starts is
// a copy in the bus's folder, which that user can reach wherever the checkout lies.
std::string AsOrdinaryUser(const BusSession& bus, const std::function<std::string()>& body)
{
    if (geteuid() != 0) {
        return body();
    }
    if (chown(bus.Root().c_str(), OrdinaryUser, OrdinaryUser) != 0) {
        return std::string("chown: ") + std::strerror(errno);
    }
    const std::string programs = bus.Root() + "/programs";
    if (std::string error; !CopyBuiltPrograms({"vspbusd", "com2tcp"}, programs, &error)) {
        return error;
    }
    return InChild([&]() -> std::string {
        if (setgroups(0, nullptr) != 0 ||
            setresgid(OrdinaryUser, OrdinaryUser, OrdinaryUser) != 0 ||
            setresuid(OrdinaryUser, OrdinaryUser, OrdinaryUser) != 0) {
            return "cannot become an ordinary user";
        }
        setenv("PELRIN_BIN_DIR", programs.c_str(), 1);
        // Giving up root left this process undumpable: its /proc/<pid>/fd would be closed
        // to the daemon's look for the port's openers, as no program that user starts is.
        if (prctl(PR_SET_DUMPABLE, 1) != 0) {
            return "cannot open /proc/self/fd to the user";
        }
        return body();
    });
}

// Opens path until it works or timeoutMs pass; -1 with errno set when it never did.
int OpenWithin(const std::string& path, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int fd = OpenPort(path);
        if (fd >= 0 || std::chrono::steady_clock::now() >= deadline) {
            return fd;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // poll for the release
    }
}

// Locks COM5 with exclusive mode as its first opener and checks that a second opener is
// kept out; the first opener's descriptor, or -1 with what went wrong in *failure.
int LockPort(const std::string& com5, std::string* failure)
{
    const int first = OpenPort(com5);
    if (first < 0 || ioctl(first, TIOCEXCL) != 0) {
        *failure = std::string("first open: ") + std::strerror(errno);
        return -1;
    }
    const int intruder = OpenPort(com5);
    if (intruder >= 0 || errno != EBUSY) {
        *failure = "a second opener got in while exclusive mode was on";
        close(first);
        return -1;
    }
    return first;
}

// After the owner's close: the next opener gets in and bytes flow.
std::string NextOpenerGetsIn(const BusSession& bus)
{
    const int next = OpenWithin(bus.PortPath("COM5"), 10000);
    if (next < 0) {
        return std::string("the next opener after the last close: ") + std::strerror(errno);
    }
    const int con = OpenPort(bus.PortPath("CON5"));
    const std::string echoed = WriteAndRead(next, "after", con, 5);
    close(next);
    close(con);
    return echoed == "after" ? "" : "bytes did not flow, got \"" + echoed + "\"";
}

// Locks COM5, lets between(owner) do its part (closing the owner), and checks the next
// opener gets in: as an ordinary user, against a daemon whose log follows a failure.
std::string ExclusiveModeEnds(BusSession& bus,
                              const std::function<std::string(LogPipe&, int owner)>& between)
{
    LogPipe log;
    return AsOrdinaryUser(bus, [&]() -> std::string {
        if (!bus.StartDaemon(log.WriteEnd())) {
            return "the daemon did not start";
        }
        std::string failure;
        if (!CreatePair("COM5", "CON5")) {
            failure = std::string("CreatePair: ") + VspdLastErrorMessage();
        } else if (const int owner = LockPort(bus.PortPath("COM5"), &failure); owner >= 0) {
            failure = between(log, owner);
            if (failure.empty()) {
                failure = NextOpenerGetsIn(bus);
            }
        }
        return failure.empty() ? "" : failure + "\nthe daemon's log:\n" + log.Text();
    });
}

TEST(PortPathTest, ExclusiveModeKeepsOthersOutOnlyWhileItsOwnerHasThePort)
{
    BusSession bus;
    EXPECT_EQ(ExclusiveModeEnds(bus,
                                [](LogPipe&, int owner) {
                                    close(owner);
                                    return std::string();
                                }),
              "");
}

// A bridge holds COM5's master (the direct path, the default) when the owner closes: the
// daemon still watches the port's closes and ends exclusive mode, so the next opener gets
// in while the bridge still holds the pair.
TEST(PortPathTest, ExclusiveModeEndsWhileABridgeHoldsThePort)
{
    BusSession bus;
    EXPECT_EQ(
        ExclusiveModeEnds(bus,
                          [&](LogPipe&, int owner) -> std::string {
                              const HeldTcpPort refusing; // the bridge retries there
                              ChildProcess bridge;
                              std::string open;
                              if (!bridge.Start({BuiltProgram("com2tcp"), bus.PortPath("CON5"),
                                                 "127.0.0.1", std::to_string(refusing.Port())},
                                                bus.Environment()) ||
                                  !bridge.WaitForLine("open device=", 20000, &open)) {
                                  return "the bridge did not open CON5";
                              }
                              if (open.find("path=direct") == std::string::npos) {
                                  return "the bridge took the relayed path: " + open;
                              }
                              close(owner);
                              const int next = OpenWithin(bus.PortPath("COM5"), 10000);
                              if (next < 0) {
                                  return std::string("the next opener while the bridge "
                                                     "holds the port: ") +
                                         std::strerror(errno);
                              }
                              close(next);
                              if (!bridge.Running()) {
                                  return "the bridge ended";
                              }
                              bridge.Stop(SIGTERM);
                              return "";
                          }),
        "");
}

// The owner closes while no daemon watches; the next daemon adopts the kept pty still in
// exclusive mode, with no close left to report, and opens it to others all the same.
TEST(PortPathTest, ExclusiveModeEndsWhenItsOwnerLeftWhileNoDaemonRan)
{
    BusSession bus;
    EXPECT_EQ(ExclusiveModeEnds(bus,
                                [&](LogPipe& log, int owner) -> std::string {
                                    if (!bus.StopDaemon(SIGKILL)) {
                                        return "the daemon did not stop";
                                    }
                                    close(owner);
                                    return bus.StartDaemon(log.WriteEnd())
                                               ? ""
                                               : "the daemon did not start again";
                                }),
              "");
}

std::string PtyNumber(int fd)
{
    char name[64] = {};
    return ptsname_r(fd, name, sizeof name) == 0 ? name : "";
}

dev_t DeviceOf(int fd)
{
    struct stat st
    {
    };
    return fstat(fd, &st) == 0 ? st.st_rdev : 0;
}

TEST(PortPathTest, AKilledDaemonsPortNeverReachesAnotherTerminal)
{
    BusSession bus;
    ASSERT_TRUE(bus.StartDaemon());
    ASSERT_TRUE(CreatePair("COM5", "CON5")) << VspdLastErrorMessage();
    const int com = OpenPort(bus.PortPath("COM5"));
    ASSERT_GE(com, 0);
    const std::string ptyOfCom5 = [&] {
        char target[64] = {};
        const std::string self = "/proc/self/fd/" + std::to_string(com);
        return readlink(self.c_str(), target, sizeof target - 1) > 0 ? std::string(target) : "";
    }();
    close(com);
    ASSERT_TRUE(bus.StopDaemon(SIGKILL));

    // Take new terminals until one has COM5's old number (other tests take some too).
    std::vector<int> strangers;
    bool sameNumber = false;
    for (int i = 0; i < 64 && !sameNumber; ++i) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        strangers.push_back(master);
        sameNumber = PtyNumber(master) == ptyOfCom5;
    }
    for (const char* end : {"COM5", "CON5"}) {
        const int reached = OpenPort(bus.PortPath(end));
        if (reached >= 0) {
            const dev_t device = DeviceOf(reached);
            close(reached);
            for (const int master : strangers) {
                const int slave = ioctl(master, TIOCGPTPEER, O_RDWR | O_NOCTTY);
                ASSERT_GE(slave, 0);
                EXPECT_NE(DeviceOf(slave), device) << end << " opened " << PtyNumber(master);
                close(slave);
            }
        }
    }
    for (const int master : strangers) {
        close(master);
    }
    std::printf("the old number %s was %staken by a stranger\n", ptyOfCom5.c_str(),
                sameNumber ? "" : "not ");
}

} // namespace
