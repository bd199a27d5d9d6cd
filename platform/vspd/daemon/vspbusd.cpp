// vspbusd: the virtual serial pair daemon. See --help and docs/virtual-pairs.md.
#include "core/CommandLine.h"
#include "core/PidFd.h"
#include "platform/vspd/common/BusPaths.h"
#include "platform/vspd/common/ControlClient.h"
#include "platform/vspd/daemon/BusDaemon.h"
#include "platform/vspd/daemon/DaemonLog.h"
#include "platform/vspd/daemon/DescriptorStore.h"
#include "platform/vspd/daemon/PidFile.h"
#include "platform/vspd/daemon/PtyHolder.h"
#include "platform/vspd/vspdctl.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* Usage =
    "Usage: vspbusd [--detach | --quit | --help | --version]\n"
    "\n"
    "The virtual serial pair daemon. Each pair is two pseudo-terminals relayed like a\n"
    "null-modem cable: what a program writes to $VCOM_DIR/COM5 is read from\n"
    "$VCOM_DIR/CON5 and back. libpelrin-vspdctl.so creates and deletes pairs and starts\n"
    "this daemon when it is not running; pairs are recorded and come back at the next\n"
    "start.\n"
    "\n"
    "  --detach   leave the caller: fork into a new session (how the library starts it)\n"
    "  --quit     ask the daemon of this port directory to stop, and wait for it\n"
    "  --hold     (started by the daemon itself) keep the pairs' terminals open while\n"
    "             the daemon restarts after a crash; descriptors 3 to 5 are its own\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Without an option it runs in the foreground (as a systemd user service does), logs\n"
    "to standard error and prints \"vspbusd: ready <socket>\" on standard output once it\n"
    "serves requests. SIGTERM or SIGINT stop it; the links of its pairs are removed.\n"
    "\n"
    "Environment:\n"
    "  VCOM_DIR        port directory (default $XDG_RUNTIME_DIR/vcom, else /tmp/vcom-<uid>)\n"
    "  VSPD_STATE_DIR  where pairs are recorded (default $XDG_STATE_HOME/vspd, else\n"
    "                  ~/.local/state/vspd)\n"
    "\n"
    "Files: $VCOM_DIR/.vspbusd/control.sock (control socket, own user only),\n"
    "$VCOM_DIR/.vspbusd/vspbusd.pid (pid, locked while running), $VSPD_STATE_DIR/pairs.\n";

enum OptionKey : int
{
    DetachKey = 1,
    QuitKey,
    HoldKey,
};

// A new option needs a key, an entry here and its own branch in main's take, which counts any key
// but DetachKey and QuitKey as hold.
constexpr option Options[] = {
    {"detach", no_argument, nullptr, DetachKey},
    {"quit", no_argument, nullptr, QuitKey},
    {"hold", no_argument, nullptr, HoldKey},
};

// Waits for a process that is not our child to end.
bool WaitForExit(pid_t pid, int timeoutMs)
{
    int fd = pidfd::Open(pid);
    if (fd < 0) {
        // ESRCH means the process is already gone, which is what the caller waits for. After any
        // other error nothing is known about it, so it counts as not ended.
        return errno == ESRCH;
    }
    const bool ended = pidfd::WaitForEnd(fd, std::chrono::milliseconds(timeoutMs));
    pidfd::Release(fd);
    return ended;
}

// Returns the exit status: 0 when the daemon stopped or none was running, 1 when the request
// failed or the process outlived the wait.
int Quit(const vspd::BusPaths& paths)
{
    // Read before the request, while the daemon still runs; once it has stopped, the file may no
    // longer name it.
    const pid_t pid = vspd::PidFile::Read(paths.pidPath);
    vspd::ControlReply reply;
    vspd::CallFailure failure;
    if (!vspd::SendRequest(paths, "quit\n", reply, failure, 5000)) {
        if (failure.code == VSPD_E_NO_DAEMON) {
            std::printf("vspbusd: not running for %s\n", paths.vcomDir.c_str());
            return 0;
        }
        std::fprintf(stderr, "vspbusd: %s\n", failure.message.c_str());
        return 1;
    }
    // The reply only says that the request was taken; the process may still be closing its pairs.
    // Without a usable pid there is nothing to wait for and the reply has to do.
    if (pid > 0 && !WaitForExit(pid, 5000)) {
        std::fprintf(stderr, "vspbusd: pid %d did not stop in time\n", static_cast<int>(pid));
        return 1;
    }
    std::printf("vspbusd: stopped\n");
    return 0;
}

// Leaves the caller behind: the caller reaps the first process at once, the daemon
// lives on in its own session with no terminal.
void Detach()
{
    const pid_t child = fork();
    if (child < 0) {
        std::perror("vspbusd: fork");
        _exit(1);
    }
    // _exit skips the exit handlers and the flushing of stdio buffers, both of which the child has
    // inherited and would otherwise run a second time.
    if (child > 0) {
        _exit(0);
    }
    // Cannot fail for being a group leader: a freshly forked child never leads a process group.
    setsid();
    if (chdir("/") != 0) {
        // The working directory only matters for not pinning a mount; go on.
    }
}

void RedirectStdoutToNull()
{
    // Whatever is still buffered has to go to the caller's stdout before descriptor 1 changes its
    // target.
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        // The copy made by dup2 does not carry O_CLOEXEC, so descriptor 1 stays open in programs
        // started later, while the extra descriptor is closed here.
        dup2(null, STDOUT_FILENO);
        close(null);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A write to a client that has hung up then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Takes all group and other permissions from whatever is created from here on: a file asked
    // for with 0666 gets 0600.
    umask(077);

    bool detach = false;
    bool quit = false;
    bool hold = false;
    std::vector<std::string> operands;
    std::string error;
    // The conditional yields a reference to one of the three flags, which is then set; several
    // options may set several flags.
    const auto take = [&](int key, const char*, std::string*) {
        (key == DetachKey ? detach : key == QuitKey ? quit : hold) = true;
        return true;
    };
    cmdline::Outcome outcome = cmdline::Parse(argc, argv, Options, take, operands, &error);
    // No operands are accepted; the first one turns an otherwise good command line into a usage
    // error.
    if (outcome == cmdline::Outcome::Run && !operands.empty()) {
        error = "unexpected " + operands.front();
        outcome = cmdline::Outcome::Error;
    }
    if (outcome != cmdline::Outcome::Run) {
        return cmdline::Answer(outcome, "vspbusd", Usage, error);
    }
    // Descriptors a careless caller let us inherit would otherwise live as long as we
    // do; those systemd handed back (the kept ptys) and the holder's sockets and folder
    // stay.
    close_range(
        static_cast<unsigned>(hold ? vspd::HolderFolderFd + 1 : 3 + vspd::PassedDescriptorCount()),
        ~0U, 0);

    vspd::BusPaths paths;
    if (!vspd::ResolveBusPaths(paths, &error)) {
        vspd::LogLine(error);
        return 1;
    }
    // When options are combined, quit goes before hold and hold before detach, since each of the
    // first two returns from main.
    if (quit) {
        return Quit(paths);
    }
    if (hold) {
        return vspd::RunPtyHolder(paths, 3, 4);
    }
    // Forks before the daemon object exists: only the calling thread survives a fork, and a pid
    // noted earlier would be that of the process that exits.
    if (detach) {
        Detach();
    }

    vspd::BusDaemon daemon(paths);
    switch (daemon.Start(&error)) {
    case vspd::BusDaemon::StartResult::Ready:
        break;
    // Its own exit status, 3, lets whoever started us tell a daemon that already serves this
    // directory from a failed start, which gives 1.
    case vspd::BusDaemon::StartResult::AlreadyRunning:
        vspd::LogLine(error);
        return 3;
    case vspd::BusDaemon::StartResult::Failed:
        vspd::LogLine(error);
        return 1;
    }
    // Printed only after Start reported Ready, so a reader may send requests at once. The flush is
    // needed because stdout is fully buffered when it is a pipe.
    std::printf("vspbusd: ready %s\n", paths.socketPath.c_str());
    std::fflush(stdout);
    // Only after the ready line, which the caller may be reading; letting go of its pipe then lets
    // that reader see the end of the output.
    if (detach) {
        RedirectStdoutToNull();
    }
    return daemon.Run();
}
