#include "core/PidFd.h"

#include "core/MonotonicClock.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pidfd {
namespace {

// SIGKILL cannot be refused; this only bounds a process stuck in the kernel.
constexpr std::chrono::milliseconds KillWait{5000};

} // namespace

int Open(pid_t pid)
{
    // PIDFD_OPEN's descriptors are always close-on-exec.
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

bool SendSignal(int fd, int signal)
{
    return fd >= 0 && syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0) == 0;
}

bool HasEnded(int fd)
{
    return WaitForEnd(fd, std::chrono::milliseconds(0));
}

bool WaitForEnd(int fd, std::chrono::milliseconds timeout)
{
    if (fd < 0) {
        return true;
    }
    const Deadline deadline(static_cast<int>(timeout.count()));
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int rc = poll(&p, 1, deadline.RemainingMs());
        if (rc > 0) {
            // POLLIN: ended. POLLHUP/POLLERR/POLLNVAL: the descriptor no longer names a
            // live process either.
            return true;
        }
        if (rc == 0) {
            return false;
        }
        if (errno != EINTR) {
            return true;
        }
    }
}

void Release(int& fd, siginfo_t* ended)
{
    if (fd < 0) {
        return;
    }
    // The pidfd turns readable as the process exits, which can be a moment before its
    // parent may reap it (while a tracer, such as LeakSanitizer's at exit, still holds it):
    // an ended child is waited for, so it never stays behind as a zombie. A running one is
    // only looked at. ECHILD for a process that is not ours; nothing to reap then.
    const int flags = HasEnded(fd) ? WEXITED : WEXITED | WNOHANG;
    siginfo_t info{};
    while (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(fd), &info, flags) != 0 &&
           errno == EINTR) {
    }
    close(fd);
    fd = -1;
    if (ended) {
        *ended = info;
    }
}

void End(int& fd, std::chrono::milliseconds grace)
{
    if (fd < 0) {
        return;
    }
    SendSignal(fd, SIGTERM);
    if (!WaitForEnd(fd, grace)) {
        SendSignal(fd, SIGKILL);
        (void)WaitForEnd(fd, KillWait);
    }
    Release(fd);
}

} // namespace pidfd
