#include "tests/cli/CtlRun.h"

#include "core/MonotonicClock.h"
#include "core/PidFd.h"
#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int DeadlineMs = 90000;
// SIGKILL cannot be refused; this only bounds a program stuck in the kernel.
constexpr std::chrono::milliseconds KillWait{5000};

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// A program may end without reading its input: writing to that pipe then fails with
// EPIPE instead of raising SIGPIPE, which would end the test program itself (leaving its
// helpers holding ctest's output, so ctest would wait for them until its timeout).
class SigpipeBlocked
{
public:
    SigpipeBlocked()
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &m_saved);
    }
    ~SigpipeBlocked()
    {
        // A SIGPIPE a failed write left pending is taken here, before it could be delivered.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        const timespec now{0, 0};
        while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &m_saved, nullptr);
    }
    SigpipeBlocked(const SigpipeBlocked&) = delete;
    SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

    // The mask the thread had before: the one the program is started with.
    const sigset_t& Saved() const { return m_saved; }

private:
    sigset_t m_saved{};
};

// Writes what the pipe takes now; false once the input is all written or cannot be.
bool Feed(int fd, const std::string& input, std::size_t& written)
{
    const ssize_t n = write(fd, input.data() + written, input.size() - written);
    if (n > 0) {
        written += static_cast<std::size_t>(n);
    }
    return written < input.size() && (n > 0 || errno == EAGAIN || errno == EINTR);
}

// Appends what the pipe has; false at its end.
bool Drain(int fd, std::string& sink)
{
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
    }
    return n > 0 || (n < 0 && errno == EINTR);
}

} // namespace

CtlResult RunCtl(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                 const std::string& input)
{
    CtlResult result;
    int out[2], err[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) {
        return result;
    }
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    std::vector<std::string> argStrings{BuiltProgram("pelrinctl")};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings = EnvironmentWith(extraEnv);
    std::vector<char*> argv = Pointers(argStrings);
    std::vector<char*> envp = Pointers(envStrings);
    const SigpipeBlocked sigpipeBlocked;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // Nothing of the test's (or of ctest's) reaches the program but its three streams.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // A session of its own: no controlling terminal, as under a service or a script.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setsigmask(&attributes, &sigpipeBlocked.Saved());
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    int ended = rc == 0 ? pidfd::Open(pid) : -1;
    if (ended < 0) {
        for (const int fd : {in[1], out[0], err[0]}) {
            close(fd);
        }
        if (rc == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return result;
    }

    // Input, both outputs and the program's end, all within one deadline.
    const Deadline deadline(DeadlineMs);
    std::size_t written = 0;
    pollfd fds[4] = {
        {out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}, {ended, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    auto finish = [](pollfd& p) {
        close(p.fd);
        p.fd = -1;
    };
    if (input.empty()) {
        finish(fds[2]);
    }
    bool exited = false;
    while ((fds[0].fd >= 0 || fds[1].fd >= 0 || !exited) && !deadline.Passed()) {
        if (poll(fds, 4, deadline.RemainingMs()) < 0) {
            if (errno == EINTR) {
                continue; // no revents to act on: a read now could block
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && fds[i].revents != 0 && !Drain(fds[i].fd, *sinks[i])) {
                finish(fds[i]);
            }
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0 && !Feed(fds[2].fd, input, written)) {
            finish(fds[2]);
        }
        if (fds[3].revents != 0) {
            exited = true;
            fds[3].fd = -1;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (fds[i].fd >= 0) {
            close(fds[i].fd);
        }
    }
    const bool complete = exited && fds[0].fd < 0 && fds[1].fd < 0;
    if (!exited) {
        pidfd::SendSignal(ended, SIGKILL);
        (void)pidfd::WaitForEnd(ended, KillWait);
    }
    siginfo_t end{};
    pidfd::Release(ended, &end);
    if (complete && end.si_code == CLD_EXITED) {
        result.exitCode = end.si_status;
    }
    return result;
}
