/*
 * Turns termination signals into readable events by blocking their normal delivery and opening a
 * signalfd for the same set. Watch() saves the earlier signal mask and the destructor puts it
 * back.
 */
#include "platform/com2tcp/TerminationSignals.h"

#include <cerrno>
#include <cstring>
#include <sys/signalfd.h>

TerminationSignals::~TerminationSignals()
{
    m_fd.Reset();
    // A signal still pending is delivered as soon as the mask is restored, and may end the process
    // here.
    if (m_blocked) {
        sigprocmask(SIG_SETMASK, &m_previous, nullptr);
    }
}

bool TerminationSignals::Watch(std::string* error)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    if (sigprocmask(SIG_BLOCK, &set, &m_previous) != 0) {
        if (error) {
            *error = std::string("cannot block signals: ") + std::strerror(errno);
        }
        return false;
    }
    // Set before signalfd() is tried, so the mask is restored even if that call fails.
    m_blocked = true;
    m_fd.Reset(signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!m_fd.Valid()) {
        if (error) {
            *error = std::string("cannot watch signals: ") + std::strerror(errno);
        }
        return false;
    }
    return true;
}
