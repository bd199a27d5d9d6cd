/*
 * Turns poll() results and due timers into callbacks on the calling thread. Each round of Run
 * builds a fresh descriptor list from the watched entries, waits no longer than the earliest timer
 * allows, calls the handlers of ready descriptors and then runs the due timers. Entries are shared
 * with the round in progress, so handlers can change the table freely. Stop is final: nothing
 * resets its flag.
 */
#include "platform/convsim/PollLoop.h"

#include "core/MonotonicClock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <vector>

namespace convsim {

void PollLoop::Watch(int fd, short events, Handler handler)
{
    auto entry = std::make_shared<Entry>();
    entry->events = events;
    entry->handler = std::move(handler);
    auto& slot = m_entries[fd];
    // The replaced entry may still be in the current round's list; marked dead, it gets no events
    // meant for the old handler, even if the descriptor number was reused.
    if (slot) {
        slot->alive = false;
    }
    slot = std::move(entry);
}

void PollLoop::Change(int fd, short events)
{
    const auto it = m_entries.find(fd);
    if (it != m_entries.end()) {
        it->second->events = events;
    }
}

void PollLoop::Unwatch(int fd)
{
    const auto it = m_entries.find(fd);
    if (it != m_entries.end()) {
        // A handler that is running keeps its entry alive through its own copy.
        it->second->alive = false;
        m_entries.erase(it);
    }
}

PollLoop::TimerId PollLoop::After(int delayMs, std::function<void()> callback)
{
    const TimerId id = m_nextTimer++;
    const std::int64_t due = MonotonicMs() + std::max(delayMs, 0);
    // The id in the key keeps timers due at the same millisecond apart and in the order they were
    // added.
    m_timers.emplace(std::make_pair(due, id), std::move(callback));
    m_timerDue.emplace(id, due);
    return id;
}

void PollLoop::Cancel(TimerId id)
{
    const auto it = m_timerDue.find(id);
    if (it != m_timerDue.end()) {
        m_timers.erase(std::make_pair(it->second, id));
        m_timerDue.erase(it);
    }
}

void PollLoop::RunDueTimers()
{
    const std::int64_t now = MonotonicMs();
    while (!m_timers.empty() && m_timers.begin()->first.first <= now && !m_stopped) {
        // The timer leaves both maps before its callback runs, so the callback may add timers or
        // cancel its own id harmlessly.
        auto node = m_timers.extract(m_timers.begin());
        m_timerDue.erase(node.key().second);
        node.mapped()();
    }
}

int PollLoop::NextTimeoutMs() const
{
    if (m_timers.empty()) {
        return -1;
    }
    return MsUntil(m_timers.begin()->first.first);
}

bool PollLoop::Run(std::string* error)
{
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<Entry>> owners;
    while (!m_stopped) {
        fds.clear();
        owners.clear();
        for (const auto& [fd, entry] : m_entries) {
            // Without POLLIN or POLLOUT poll() still reports errors and hang-ups, which
            // a paused connection must not see as a busy loop: leave it out.
            if (entry->events != 0) {
                fds.push_back(pollfd{fd, entry->events, 0});
                owners.push_back(entry);
            }
        }
        const int ready = poll(fds.data(), fds.size(), NextTimeoutMs());
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (error) {
                *error = std::string("poll: ") + std::strerror(errno);
            }
            return false;
        }
        for (std::size_t i = 0; i < fds.size() && ready > 0 && !m_stopped; ++i) {
            if (fds[i].revents != 0 && owners[i]->alive) {
                const std::shared_ptr<Entry> entry = owners[i];
                entry->handler(fds[i].revents);
            }
        }
        RunDueTimers();
    }
    return true;
}

} // namespace convsim
