#include "platform/vspd/common/DaemonLauncher.h"

#include "core/ErrorText.h"
#include "core/MonotonicClock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vspd {
namespace {

// Reads the child's standard output until its ready line, its end or the deadline.
bool WaitForReady(int fd, const Deadline& deadline, std::string* error)
{
    std::string seen;
    for (;;) {
        if (seen.find("ready") != std::string::npos) {
            return true;
        }
        pollfd pfd{fd, POLLIN, 0};
        const int ready = poll(&pfd, 1, deadline.RemainingMs());
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            return Fail(error, "vspbusd did not become ready in time");
        }
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            return Fail(error, "vspbusd exited before it was ready");
        }
        if (seen.size() < 4096) {
            seen.append(buffer, static_cast<std::size_t>(n));
        }
    }
}

} // namespace

bool StartDaemon(const std::string& program, const BusPaths& paths, int timeoutMs,
                 std::string* error)
{
    const Deadline deadline(timeoutMs);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return FailErrno(error, "pipe");
    }
    // The log lives in the state directory; without one the daemon's messages are dropped.
    const bool haveLog = EnsureOwnDirectory(paths.stateDir);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                     haveLog ? paths.logPath.c_str() : "/dev/null",
                                     O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    // The caller may block or ignore signals; the daemon starts from the defaults.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string arg0 = program;
    std::string arg1 = "--detach";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return Fail(error, ErrnoText(program, rc));
    }
    // The first process only forks the daemon off and exits; reap it at once.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    const bool ready = WaitForReady(pipeFds[0], deadline, error);
    close(pipeFds[0]);
    return ready;
}

} // namespace vspd
