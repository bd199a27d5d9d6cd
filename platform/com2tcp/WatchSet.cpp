/*
 * Keeps an epoll set in step with a table of slots, so that a caller can ask by slot what the last
 * wait saw. Watch() updates the kernel's set and then the entry, Wait() refills the entries'
 * revents, and Events() reads them without a system call. The constructor and Watch() return no
 * error, so they leave errno in m_failure and Wait() fails with it.
 */
#include "platform/com2tcp/WatchSet.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/epoll.h>

static_assert(POLLIN == EPOLLIN && POLLPRI == EPOLLPRI && POLLOUT == EPOLLOUT &&
                  POLLERR == EPOLLERR && POLLHUP == EPOLLHUP,
              "the set hands epoll's bits on as poll's");

WatchSet::WatchSet() : m_epoll(epoll_create1(EPOLL_CLOEXEC))
{
    if (!m_epoll.Valid()) {
        m_failure = errno;
    }
}

void WatchSet::Watch(Slot slot, int fd, short events)
{
    Entry& entry = m_entries[slot];
    if (entry.fd == fd && entry.events == events) {
        return;
    }
    if (entry.fd != fd) {
        Forget(slot);
    }
    if (fd < 0 || !m_epoll.Valid()) {
        return;
    }
    epoll_event event{};
    // Through unsigned short, so that a negative short is not sign-extended into epoll's high flag
    // bits.
    event.events = static_cast<unsigned short>(events);
    event.data.u64 = slot;
    const int op = entry.fd == fd ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    if (epoll_ctl(m_epoll.Get(), op, fd, &event) != 0) {
        m_failure = errno;
        return;
    }
    // Recorded only after the kernel agreed, so the comparison at the top never skips a change
    // that failed.
    entry.fd = fd;
    entry.events = events;
}

void WatchSet::Forget(Slot slot)
{
    Entry& entry = m_entries[slot];
    if (entry.fd >= 0) {
        (void)epoll_ctl(m_epoll.Get(), EPOLL_CTL_DEL, entry.fd, nullptr);
    }
    entry.fd = -1;
    entry.events = 0;
    entry.revents = 0;
}

bool WatchSet::Wait(int timeoutMs)
{
    if (m_failure != 0) {
        errno = m_failure;
        return false;
    }
    // Poll() returning -1 skips the sleeping wait, which keeps its errno for the check below. An
    // interrupted wait counts as success with no events.
    int count = m_pollUs > 0 && m_lastHadEvents && timeoutMs != 0 ? Poll() : 0;
    if (count == 0) {
        count = Collect(timeoutMs);
    }
    m_lastHadEvents = count > 0;
    return count >= 0 || errno == EINTR;
}

int WatchSet::Poll()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(m_pollUs);
    int count = 0;
    while ((count = Collect(0)) == 0 && Clock::now() < deadline) {
    }
    return count;
}

int WatchSet::Collect(int timeoutMs)
{
    // Each slot has at most one descriptor in the set, so one call has room for everything that is
    // ready.
    std::array<epoll_event, SlotCount> ready{};
    const int count = epoll_wait(m_epoll.Get(), ready.data(), SlotCount, timeoutMs);
    // Cleared even when epoll_wait() fails, so Events() cannot report an earlier wait's bits.
    for (Entry& entry : m_entries) {
        entry.revents = 0;
    }
    for (int i = 0; i < count; ++i) {
        const epoll_event& event = ready[static_cast<std::size_t>(i)];
        m_entries[event.data.u64].revents = static_cast<short>(event.events);
    }
    return count;
}

short WatchSet::Events(Slot slot, int fd) const
{
    const Entry& entry = m_entries[slot];
    return fd >= 0 && entry.fd == fd ? entry.revents : 0;
}
