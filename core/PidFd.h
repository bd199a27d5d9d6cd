#pragma once

#include <chrono>
#include <csignal>
#include <sys/types.h>

// A pidfd names one process for its whole life: unlike a PID it can never come to mean
// another process, and it turns readable once the process has ended (zombie or not).
namespace pidfd {

// A pidfd for the process (O_CLOEXEC), or -1 with errno set.
[[nodiscard]] int Open(pid_t pid);

// Sends the signal to exactly that process; false when it has already been reaped.
bool SendSignal(int fd, int signal);

// True once the process has ended (also when it is a zombie nobody reaped yet).
[[nodiscard]] bool HasEnded(int fd);

// Waits until the process has ended or the time is up; true when it has ended.
[[nodiscard]] bool WaitForEnd(int fd, std::chrono::milliseconds timeout);

// Reaps an ended child of ours, closes the pidfd and sets fd to -1. A process that is not
// our child, or has not ended, is only let go of, without waiting. *ended, when given,
// gets how a reaped child ended (si_code CLD_EXITED with its status in si_status, or the
// signal that ended it); si_pid stays 0 when nothing was reaped.
void Release(int& fd, siginfo_t* ended = nullptr);

// Ends a process: SIGTERM, up to grace for it to go, then SIGKILL; reaps and releases.
void End(int& fd, std::chrono::milliseconds grace);

} // namespace pidfd
