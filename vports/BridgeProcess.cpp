/*
 * Builds the command line of a port's bridge, starts it, tests it and ends it. The argv from
 * BridgeArguments goes through LaunchBridge to SpawnProgram, and the pidfd and PID that come back
 * are what the later calls work on. The pidfd serves to signal the bridge and to notice its end,
 * the PID only to find its comm file. No function here changes a running flag, so callers must
 * keep it in step themselves.
 */
#include "vports/BridgeProcess.h"

#include "core/ErrorText.h"
#include "core/PidFd.h"
#include "core/ProgramLocator.h"
#include "platform/vspd/vspdport.h"
#include "vports/PortTable.h"
#include "vports/ProgramSpawn.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// com2tcp ends at once on SIGTERM; this only bounds one that does not.
constexpr std::chrono::milliseconds TerminateGrace{2000};

// The kernel keeps at most 15 bytes of a program's name in comm.
constexpr std::size_t CommLength = 15;

// Tells a vanished process from an absent /proc: self resolves wherever proc is mounted, so only
// then does a missing comm file prove that the bridge is gone.
bool ProcRootReadable(const std::string& procRoot)
{
    struct stat st
    {
    };
    return stat((procRoot + "/self").c_str(), &st) == 0;
}

} // namespace

bool BridgeArguments(std::string_view peerName, std::string_view host, std::string_view portText,
                     std::vector<std::string>& argv, std::string* error)
{
    if (!VspdIsValidPortName(peerName.data(), peerName.size())) {
        return Fail(error, "'" + std::string(peerName) + "' is not a port name");
    }
    char portDirectory[PATH_MAX];
    if (VspdPortDirectory(portDirectory, sizeof portDirectory) == 0) {
        return Fail(error, "VCOM_DIR must be an absolute path");
    }
    argv = {BridgeProgramName, "--telnet",
            std::string(portDirectory) + "/" + std::string(peerName)};
    if (!host.empty()) {
        argv.emplace_back(host);
    }
    argv.emplace_back(portText);
    return true;
}

bool LaunchBridge(const std::vector<std::string>& argv, int& process, pid_t& processId,
                  int& reports, std::string* error)
{
    const std::string path = locate::Program(BridgeProgramName);
    if (path.empty()) {
        return Fail(error,
                    std::string(BridgeProgramName) + " not found beside the program or on PATH");
    }
    int pipeEnds[2];
    // Both ends close at exec, so other programs started meanwhile do not keep them. The bridge's
    // copy on standard output is made by dup2, which drops that flag.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return FailErrno(error, "pipe");
    }
    SpawnedProcess spawned;
    const bool started =
        SpawnProgram(path, argv, SpawnLifetime::EndsWithParent, spawned, error, pipeEnds[1]);
    // Only the bridge writes: the pipe ends when it does.
    close(pipeEnds[1]);
    // The out parameters are written only after a successful start, so a failure leaves the
    // caller's values as they were.
    if (!started) {
        close(pipeEnds[0]);
        return false;
    }
    process = spawned.pidfd;
    processId = spawned.pid;
    reports = pipeEnds[0];
    return true;
}

BridgeLiveness BridgeAlive(int process, pid_t processId, std::string_view imageName,
                           const std::string& procRoot)
{
    // The pidfd is asked first because a zombie still has a readable comm file and would otherwise
    // pass as alive.
    if (process < 0 || processId <= 0 || pidfd::HasEnded(process)) {
        return BridgeLiveness::Ended;
    }
    const std::string commPath = procRoot + "/" + std::to_string(processId) + "/comm";
    const int fd = open(commPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ESRCH) {
            return ProcRootReadable(procRoot) ? BridgeLiveness::Ended : BridgeLiveness::Unknown;
        }
        // Other errors, such as EMFILE or EACCES, say nothing about the bridge itself.
        return BridgeLiveness::Unknown;
    }
    char comm[64];
    ssize_t n;
    do {
        n = read(fd, comm, sizeof comm);
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 0) {
        return errno == ESRCH ? BridgeLiveness::Ended : BridgeLiveness::Unknown;
    }
    std::string_view name(comm, static_cast<std::size_t>(n));
    if (!name.empty() && name.back() == '\n') {
        name.remove_suffix(1);
    }
    // The expected name is cut as the kernel cuts comm: the 7 bytes of com2tcp compare whole, a
    // 20-byte name by its first 15.
    return name == imageName.substr(0, CommLength) ? BridgeLiveness::Alive : BridgeLiveness::Ended;
}

void TerminateBridge(VirtualPortEntry& entry)
{
    pidfd::End(entry.process, TerminateGrace);
}

void StopAllBridges()
{
    // Ask every bridge first, so they end side by side, then collect them.
    for (VirtualPortEntry* e = g_portTable.Head(); e; e = e->next) {
        if (e->running != 0) {
            pidfd::SendSignal(e->process, SIGTERM);
        }
    }
    // One deadline serves all bridges, so waits do not add up: if the first takes 500 ms of the
    // 2000, the second has 1500 left. Once it has passed, the negative rest is raised to zero.
    const auto deadline = std::chrono::steady_clock::now() + TerminateGrace;
    for (VirtualPortEntry* e = g_portTable.Head(); e; e = e->next) {
        if (e->running != 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pidfd::End(e->process, std::max(left, std::chrono::milliseconds(0)));
        }
    }
}
