#include "tests/support/RelaySet.h"

#include "platform/vspd/vspdctl.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
// Applies to each WaitUntil call on its own, so a run that waits once per port may take longer
// than this in total.
constexpr auto StartDeadline = std::chrono::seconds(60);

// The same index with another prefix names the peer: i = 0 gives COM3 and CON3, which keeps the
// two ends of a pair in step.
std::string PortName(const char* prefix, int i)
{
    return prefix + std::to_string(3 + i); // COM3, COM4, ... as the window numbers them
}

// Waits for a condition a started process brings about, polling every millisecond.
template <typename Condition> bool WaitUntil(Condition condition)
{
    const auto deadline = Clock::now() + StartDeadline;
    // The condition is tested before the clock, so one that already holds succeeds without a
    // sleep.
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        usleep(1000);
    }
    return true;
}

// Returns false so that a caller can set the message and leave in a single return statement.
bool Fail(std::string* error, std::string text)
{
    *error = std::move(text);
    return false;
}

// lstat looks at the name itself and does not follow it, so a symbolic link counts as soon as it
// is made.
bool Exists(const std::string& path)
{
    struct stat st
    {
    };
    return lstat(path.c_str(), &st) == 0;
}

// Without raw mode the terminal would echo input and treat some bytes as line editing or signals,
// which would alter the data passing through.
bool MakeRaw(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return false;
    }
    cfmakeraw(&tio);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

} // namespace

const char* RelayName(RelayKind kind)
{
    switch (kind) {
    case RelayKind::Ours:
        return "ours";
    case RelayKind::OursRelayed:
        return "ours --no-direct";
    case RelayKind::SocatPair:
        return "socat pair+bridge";
    case RelayKind::SocatDirect:
        return "socat PTY<->TCP";
    case RelayKind::Floor:
        return "floor pty+TCP";
    }
    return "?";
}

RelaySet::~RelaySet()
{
    // The application ends close while the relays still run. The daemon of m_bus is not in
    // m_processes: it ends when the members are destroyed, after this body and so after the
    // bridges.
    m_applications.clear();
    // Every process is told first and waited for after, so they end side by side.
    for (const auto& process : m_processes) {
        // kill takes 0 or a negative number as a process group or as every process, so a child
        // without a pid must be skipped.
        if (process->Pid() > 0) {
            kill(process->Pid(), SIGTERM);
        }
    }
    for (const auto& process : m_processes) {
        (void)process->Stop(SIGTERM, 20000);
    }
}

bool RelaySet::Start(RelayKind kind, int ports, const LoopbackEcho& echo, std::string* error)
{
    // The echo may have served an earlier set, so only the increase counts: with 4 connections
    // before and 8 ports, the wait below ends at 12.
    const int connectionsBefore = echo.Connections();
    const std::string tcp = "TCP:127.0.0.1:" + std::to_string(echo.Port()) + ",nodelay";
    bool started = false;
    switch (kind) {
    case RelayKind::Ours:
    case RelayKind::OursRelayed:
        started = StartOurs(ports, std::to_string(echo.Port()), kind == RelayKind::Ours, error);
        break;
    case RelayKind::SocatPair:
        started = StartSocatPairs(ports, tcp, error);
        break;
    case RelayKind::SocatDirect:
        started = StartSocatDirect(ports, tcp, error);
        break;
    case RelayKind::Floor:
        started = StartFloor(ports, echo.Port(), error);
        break;
    }
    if (!started) {
        return false;
    }
    // A started process has not necessarily connected yet; returning earlier would let the caller
    // send into ports that are not bridged.
    if (!WaitUntil([&] { return echo.Connections() - connectionsBefore >= ports; })) {
        return Fail(error, std::string(RelayName(kind)) + ": only " +
                               std::to_string(echo.Connections() - connectionsBefore) + " of " +
                               std::to_string(ports) + " relays connected");
    }
    return true;
}

bool RelaySet::Spawn(const std::vector<std::string>& argv, std::string* error,
                     std::vector<int> inherited)
{
    // The child is stored before it is started, so it is owned by the set on every path, while its
    // pid joins m_relays only after a successful start.
    auto& process = m_processes.emplace_back(std::make_unique<ChildProcess>());
    // Their notes would bury the tables; a relay that fails shows in the figures.
    process->RedirectStderr(m_devNull.Get());
    process->PassDescriptors(std::move(inherited));
    if (!process->Start(argv)) {
        return Fail(error, "cannot start " + argv[0]);
    }
    m_relays.push_back(process->Pid());
    return true;
}

bool RelaySet::OpenApplication(const std::string& path, std::string* error)
{
    // O_NOCTTY keeps the port from becoming our controlling terminal, and O_CLOEXEC keeps relays
    // spawned later from inheriting it and holding it open.
    UniqueFd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid() || !MakeRaw(fd.Get())) {
        return Fail(error, path + ": " + std::strerror(errno));
    }
    // The number is noted before the move empties fd. m_applications owns the descriptor;
    // m_applicationFds only lists it, and its order is the port order.
    m_applicationFds.push_back(fd.Get());
    m_applications.push_back(std::move(fd));
    return true;
}

bool RelaySet::StartOurs(int ports, const std::string& echoPort, bool direct, std::string* error)
{
    m_bus = std::make_unique<TestPairBus>();
    m_bus->RedirectDaemonStderr(m_devNull.Get());
    if (!m_bus->StartWithPair(PortName("COM", 0), PortName("CON", 0), error)) {
        return false;
    }
    m_relays.push_back(m_bus->DaemonPid());
    m_pairRelays.push_back(m_bus->DaemonPid());
    // Starts at 1 because StartWithPair has already made pair 0: three ports mean COM3/CON3 from
    // there and COM4/CON4 and COM5/CON5 from here.
    for (int i = 1; i < ports; ++i) {
        if (!CreatePair(PortName("COM", i).c_str(), PortName("CON", i).c_str())) {
            return Fail(error, std::string("CreatePair: ") + VspdLastErrorMessage());
        }
    }
    for (int i = 0; i < ports; ++i) {
        std::vector<std::string> argv{BuiltProgram("com2tcp"), m_bus->PortPath(PortName("CON", i)),
                                      "127.0.0.1", echoPort};
        if (!direct) {
            // The option goes right after the program name, ahead of the device path, the address
            // and the port.
            argv.insert(argv.begin() + 1, "--no-direct");
        }
        if (!Spawn(argv, error) || !OpenApplication(m_bus->PortPath(PortName("COM", i)), error)) {
            return false;
        }
    }
    return true;
}

bool RelaySet::StartSocatPairs(int ports, const std::string& tcp, std::string* error)
{
    for (int i = 0; i < ports; ++i) {
        const std::string a = m_dir.File("A" + std::to_string(i));
        const std::string b = m_dir.File("B" + std::to_string(i));
        if (!Spawn({"/usr/bin/socat", "PTY,link=" + a + ",raw,echo=0",
                    "PTY,link=" + b + ",raw,echo=0"},
                   error)) {
            return false;
        }
        // Spawn has just appended the pair's pid, so back() is that one; after the bridge is
        // spawned below it would be the bridge's.
        m_pairRelays.push_back(m_relays.back());
        // socat makes its links some time after it starts, and both the bridge and OpenApplication
        // need a name that is already there.
        if (!WaitUntil([&] { return Exists(a) && Exists(b); })) {
            return Fail(error, "socat pair " + a + " did not come up");
        }
        if (!Spawn({"/usr/bin/socat", "FILE:" + b + ",raw,echo=0", tcp}, error) ||
            !OpenApplication(a, error)) {
            return false;
        }
    }
    return true;
}

bool RelaySet::StartSocatDirect(int ports, const std::string& tcp, std::string* error)
{
    for (int i = 0; i < ports; ++i) {
        const std::string a = m_dir.File("A" + std::to_string(i));
        // One process holds both the pty and the connection, so this kind has no separate pair
        // layer and m_pairRelays stays empty.
        if (!Spawn({"/usr/bin/socat", "PTY,link=" + a + ",raw,echo=0", tcp}, error)) {
            return false;
        }
        if (!WaitUntil([&] { return Exists(a); })) {
            return Fail(error, "socat " + a + " did not come up");
        }
        if (!OpenApplication(a, error)) {
            return false;
        }
    }
    return true;
}

bool RelaySet::StartFloor(int ports, std::uint16_t echoPort, std::string* error)
{
    for (int i = 0; i < ports; ++i) {
        UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!master.Valid() || grantpt(master.Get()) != 0 || unlockpt(master.Get()) != 0) {
            return Fail(error, std::string("posix_openpt: ") + std::strerror(errno));
        }
        // The relay is told only the echo's port by its arguments; the pty master reaches it as an
        // inherited descriptor. Our own copy closes at the end of each turn.
        if (!OpenApplication(ptsname(master.Get()), error) ||
            !Spawn({BuiltProgram("bench_floor_relay"), std::to_string(echoPort)}, error,
                   {master.Get()})) {
            return false;
        }
    }
    return true;
}
