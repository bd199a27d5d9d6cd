#include "vports/ProgramSpawn.h"

#include "core/ErrorText.h"
#include "core/PidFd.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// What the child reports through the status pipe when it cannot run the program.
struct ChildFailure
{
    int stage;
    int error;
};

enum ChildStage : int
{
    StageMovePipe,
    StageSetsid,
    StageDeathSignal,
    StageParentGone,
    StageDevNull,
    StageExec,
};

const char* StageText(int stage)
{
    switch (stage) {
    case StageMovePipe:
        return "cannot set up the status pipe";
    case StageSetsid:
        return "cannot start a new session";
    case StageDeathSignal:
        return "cannot set the parent-death signal";
    case StageParentGone:
        return "the parent ended during start-up";
    case StageDevNull:
        return "cannot open /dev/null";
    default:
        return "cannot execute";
    }
}

// Highest descriptor to mark close-on-exec when close_range is not available.
int DescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > 65536) {
        return 65536;
    }
    return static_cast<int>(limit.rlim_cur);
}

// After fork in a threaded program only async-signal-safe calls are allowed here.
// Moves a descriptor that landed on 0-2 (we were started with those closed) above them,
// before they are replaced.
int AboveStandardStreams(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO) {
        return fd;
    }
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) {
        _exit(127);
    }
    return moved;
}

[[noreturn]] void RunChild(const char* path, char* const* argv, int statusPipe, int output,
                           pid_t parent, SpawnLifetime lifetime, int descriptorLimit)
{
    ChildFailure failure{StageExec, 0};
    statusPipe = AboveStandardStreams(statusPipe);
    output = AboveStandardStreams(output);

    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Handlers reset themselves at exec, but ignored signals would stay ignored.
    struct sigaction defaults
    {
    };
    defaults.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) {
        sigaction(s, &defaults, nullptr); // KILL, STOP and libc's own refuse; fine
    }

    if (setsid() < 0) {
        failure = {StageSetsid, errno};
    } else if (lifetime == SpawnLifetime::EndsWithParent && prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) {
        failure = {StageDeathSignal, errno};
    } else if (lifetime == SpawnLifetime::EndsWithParent && getppid() != parent) {
        // The parent died before the signal was armed: nobody would end us later.
        failure = {StageParentGone, 0};
    } else {
        const int null = open("/dev/null", O_RDWR);
        if (null < 0) {
            failure = {StageDevNull, errno};
        } else {
            dup2(null, STDIN_FILENO);
            dup2(output >= 0 ? output : null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            if (null > STDERR_FILENO) {
                close(null);
            }
            // Nothing of ours reaches the program: every other descriptor closes at exec
            // (the status pipe too, which tells the parent that exec succeeded).
            if (close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
                for (int fd = STDERR_FILENO + 1; fd < descriptorLimit; ++fd) {
                    fcntl(fd, F_SETFD, FD_CLOEXEC);
                }
            }
            execve(path, argv, environ);
            failure = {StageExec, errno};
        }
    }
    ssize_t ignored = write(statusPipe, &failure, sizeof failure);
    (void)ignored;
    _exit(127);
}

// Reads the child's report: true with *failure filled when it could not run the program,
// false once the pipe closed at a successful exec.
bool ReadChildFailure(int statusPipe, ChildFailure* failure)
{
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(failure);
    while (got < sizeof *failure) {
        const ssize_t n = read(statusPipe, bytes + got, sizeof *failure - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    return got == sizeof *failure;
}

} // namespace

bool SpawnProgram(const std::string& path, const std::vector<std::string>& argv,
                  SpawnLifetime lifetime, SpawnedProcess& process, std::string* error,
                  int standardOutput)
{
    if (path.empty() || path.front() != '/') {
        return Fail(error, "not an absolute program path: '" + path + "'");
    }
    if (argv.empty()) {
        return Fail(error, "no arguments: argv[0] is needed");
    }
    // Everything the child needs is made before fork: it may not allocate.
    std::vector<std::string> strings(argv);
    std::vector<char*> args;
    args.reserve(strings.size() + 1);
    for (std::string& s : strings) {
        args.push_back(s.data());
    }
    args.push_back(nullptr);
    const int descriptorLimit = DescriptorLimit();
    const pid_t parent = getpid();

    int statusPipe[2];
    if (pipe2(statusPipe, O_CLOEXEC) != 0) {
        return FailErrno(error, "pipe");
    }
    const pid_t pid = fork();
    if (pid < 0) {
        const int forkError = errno;
        close(statusPipe[0]);
        close(statusPipe[1]);
        return Fail(error, ErrnoText("fork", forkError));
    }
    if (pid == 0) {
        close(statusPipe[0]);
        RunChild(path.c_str(), args.data(), statusPipe[1], standardOutput, parent, lifetime,
                 descriptorLimit);
    }
    close(statusPipe[1]);
    // Our unreaped child's PID cannot be reused, so this pidfd names the right process.
    int fd = pidfd::Open(pid);
    const int openError = errno;
    ChildFailure failure{};
    const bool failed = ReadChildFailure(statusPipe[0], &failure);
    close(statusPipe[0]);

    if (failed || fd < 0) {
        if (fd >= 0) {
            (void)pidfd::WaitForEnd(fd, std::chrono::milliseconds(5000));
            pidfd::Release(fd);
        } else {
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        if (failed) {
            const std::string what = path + ": " + StageText(failure.stage);
            return Fail(error, failure.error ? ErrnoText(what, failure.error) : what);
        }
        return Fail(error, ErrnoText("pidfd_open", openError));
    }
    process.pidfd = fd;
    process.pid = pid;
    return true;
}
