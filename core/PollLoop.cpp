#include "core/PollLoop.h"

#include "core/ErrorText.h"
#include "core/MonotonicClock.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <sys/epoll.h>

static_assert(POLLIN == EPOLLIN && POLLPRI == EPOLLPRI && POLLOUT == EPOLLOUT &&
                  POLLERR == EPOLLERR && POLLHUP == EPOLLHUP,
              "the loop hands epoll's bits on as poll's");

namespace {

// Ready descriptors taken per wake-up; more wait for the next epoll_wait().
constexpr std::size_t MaxReady = 256;

} // namespace

PollLoop::PollLoop() : m_epoll(epoll_create1(EPOLL_CLOEXEC))
{
    if (!m_epoll.Valid()) {
        m_epollErrno = errno;
    }
}

PollLoop::~PollLoop() = default;

void PollLoop::Register(Entry& entry, short events)
{
    if (entry.events == events || !m_epoll.Valid()) {
        entry.events = events;
        return;
    }
    epoll_event event{};
    event.events = static_cast<std::uint32_t>(static_cast<unsigned short>(events));
    event.data.u64 = entry.id;
    const int op = entry.events == 0 ? EPOLL_CTL_ADD : events == 0 ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
    (void)epoll_ctl(m_epoll.Get(), op, entry.fd, &event);
    entry.events = events;
}

void PollLoop::Watch(int fd, short events, Handler handler)
{
    // Dropping the old entry first gives the descriptor a new id, so results already fetched for
    // the old handler are not handed to the new one.
    Unwatch(fd);
    const std::uint64_t id = m_nextId++;
    auto entry = std::make_unique<Entry>(Entry{fd, id, 0, std::move(handler)});
    Register(*entry, events);
    m_entries.emplace(id, std::move(entry));
    m_idByFd.emplace(fd, id);
}

void PollLoop::Change(int fd, short events)
{
    const auto it = m_idByFd.find(fd);
    if (it != m_idByFd.end()) {
        Register(*m_entries.at(it->second), events);
    }
}

void PollLoop::Unwatch(int fd)
{
    const auto it = m_idByFd.find(fd);
    if (it != m_idByFd.end()) {
        auto entry = m_entries.extract(it->second);
        // Leaves the kernel's set before the entry is retired. The handler may be the one now
        // running, so it is kept until Run clears m_retired.
        Register(*entry.mapped(), 0);
        m_retired.push_back(std::move(entry.mapped()));
        m_idByFd.erase(it);
    }
}

PollLoop::TimerId PollLoop::After(int delayMs, std::function<void()> callback)
{
    const TimerId id = m_nextTimer++;
    const std::int64_t due = MonotonicMs() + std::max(delayMs, 0);
    // The id in the key keeps timers with the same due time apart and runs them in the order they
    // were added.
    m_timers.emplace(std::make_pair(due, id), std::move(callback));
    m_timerDue.emplace(id, due);
    return id;
}

void PollLoop::Cancel(TimerId id)
{
    // A timer that has run or was cancelled is no longer here, so cancelling it again does
    // nothing.
    const auto it = m_timerDue.find(id);
    if (it != m_timerDue.end()) {
        m_timers.erase(std::make_pair(it->second, id));
        m_timerDue.erase(it);
    }
}

void PollLoop::RunDueTimers()
{
    // The time is read once, so timers that fall due while callbacks run wait for the next round
    // and descriptors get their turn.
    const std::int64_t now = MonotonicMs();
    while (!m_timers.empty() && m_timers.begin()->first.first <= now && !m_stopped) {
        // Taken out of both maps before the call, so the callback may add or cancel timers, its
        // own id included, while the node keeps it alive.
        auto node = m_timers.extract(m_timers.begin());
        m_timerDue.erase(node.key().second);
        node.mapped()();
    }
}

int PollLoop::NextTimeoutMs() const
{
    if (m_timers.empty()) {
        // -1 makes epoll_wait() wait without a limit when no timer is set.
        return -1;
    }
    return MsUntil(m_timers.begin()->first.first);
}

bool PollLoop::Run(std::string* error)
{
    if (!m_epoll.Valid()) {
        errno = m_epollErrno;
        return FailErrno(error, "epoll_create1");
    }
    std::array<epoll_event, MaxReady> ready{};
    while (!m_stopped) {
        m_retired.clear();
        const int count = epoll_wait(m_epoll.Get(), ready.data(), static_cast<int>(ready.size()),
                                     NextTimeoutMs());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return FailErrno(error, "epoll_wait");
        }
        for (int i = 0; i < count && !m_stopped; ++i) {
            const epoll_event& event = ready[static_cast<std::size_t>(i)];
            // Unwatched or paused by a handler of this round: its result is stale.
            const auto it = m_entries.find(event.data.u64);
            if (it != m_entries.end() && it->second->events != 0) {
                it->second->handler(static_cast<short>(event.events));
            }
        }
        RunDueTimers();
    }
    m_retired.clear();
    return true;
}
