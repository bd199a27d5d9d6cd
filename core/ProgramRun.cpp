/*
 * Starts a program with posix_spawn, waits for its end through a pidfd, kills it when the time is
 * up and then reaps it with waitpid. The redirections are carried out in the child, so the
 * caller's own streams stay as they are.
 */
#include "core/ProgramRun.h"

#include "core/MonotonicClock.h"
#include "core/PidFd.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int RunProgram(const std::vector<std::string>& argv, int timeoutMs, ProgramOutput output)
{
    if (argv.empty()) {
        return -1;
    }
    // The spawn wants pointers to non-const characters; they point into this copy, which must stay
    // unchanged until the child is started.
    std::vector<std::string> args(argv);
    std::vector<char*> pointers;
    for (auto& arg : args) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output == ProgramOutput::Discarded) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return -1;
    }
    const Deadline deadline(timeoutMs);
    int pidfd = pidfd::Open(pid);
    if (pidfd >= 0) {
        if (!pidfd::WaitForEnd(pidfd, std::chrono::milliseconds(timeoutMs))) {
            pidfd::SendSignal(pidfd, SIGKILL);
        }
        close(pidfd);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The status holds an exit code only after a normal exit. A program that exits with 0 but past
    // the deadline still gives -1.
    return WIFEXITED(status) && !deadline.Passed() ? WEXITSTATUS(status) : -1;
}
