#include "core/PollLoop.h"

#include "core/ErrorText.h"
#include "core/MonotonicClock.h"

#include <algorithm>
#include <cerrno>

void PollLoop::Watch(int fd, short events, Handler handler)
{
    Unwatch(fd);
    auto entry = std::make_unique<Entry>(Entry{fd, std::move(handler), m_entries.size(), true});
    m_byFd.emplace(fd, entry.get());
    m_fds.push_back(pollfd{events != 0 ? fd : -1, events, 0});
    m_entries.push_back(std::move(entry));
}

void PollLoop::Change(int fd, short events)
{
    const auto it = m_byFd.find(fd);
    if (it != m_byFd.end()) {
        pollfd& slot = m_fds[it->second->index];
        slot.fd = events != 0 ? fd : -1;
        slot.events = events;
    }
}

void PollLoop::Unwatch(int fd)
{
    const auto it = m_byFd.find(fd);
    if (it != m_byFd.end()) {
        Entry& entry = *it->second;
        entry.alive = false;
        m_fds[entry.index].fd = -1;
        m_byFd.erase(it);
        m_needsCompact = true;
    }
}

void PollLoop::Compact()
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i]->alive) {
            m_entries[kept] = std::move(m_entries[i]);
            m_fds[kept] = m_fds[i];
            m_entries[kept]->index = kept;
            ++kept;
        }
    }
    m_entries.resize(kept);
    m_fds.resize(kept);
    m_needsCompact = false;
}

PollLoop::TimerId PollLoop::After(int delayMs, std::function<void()> callback)
{
    const TimerId id = m_nextTimer++;
    const std::int64_t due = MonotonicMs() + std::max(delayMs, 0);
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

void PollLoop::AddSource(PollSource& source)
{
    m_sources.push_back(&source);
}

void PollLoop::RemoveSource(PollSource& source)
{
    std::erase(m_sources, &source);
}

int PollLoop::PrepareRound(std::int64_t nowMs)
{
    m_watchedPolled = m_fds.size();
    int timeout = NextTimeoutMs();
    if (m_sources.empty()) {
        return timeout; // poll() takes m_fds as it is
    }
    m_polled.assign(m_fds.begin(), m_fds.end());
    for (const PollSource* source : m_sources) {
        const std::size_t at = m_polled.size();
        m_polled.resize(at + source->PollCount());
        source->PreparePoll(m_polled.data() + at, nowMs);
        const int wanted = source->TimeoutMs(nowMs);
        if (wanted >= 0 && (timeout < 0 || wanted < timeout)) {
            timeout = wanted;
        }
    }
    return timeout;
}

pollfd* PollLoop::PolledSet()
{
    return m_sources.empty() ? m_fds.data() : m_polled.data();
}

void PollLoop::HandleSources(std::int64_t nowMs)
{
    std::size_t at = m_watchedPolled;
    for (PollSource* source : m_sources) {
        // Counted before HandlePoll, which may change what the source holds.
        const std::size_t count = source->PollCount();
        source->HandlePoll(m_polled.data() + at, nowMs);
        at += count;
    }
}

void PollLoop::Dispatch()
{
    // Only the entries that were watched when poll() ran: one watched by a handler of this
    // round sits past them, so a stale result for a reused number never reaches it. The
    // set is looked up again each time, as a handler's Watch may move it.
    for (std::size_t i = 0; i < m_watchedPolled && !m_stopped; ++i) {
        const short revents = PolledSet()[i].revents;
        Entry* entry = m_entries[i].get();
        if (revents != 0 && entry->alive) {
            entry->handler(revents);
        }
    }
}

bool PollLoop::Run(std::string* error)
{
    while (!m_stopped) {
        if (m_needsCompact) {
            Compact();
        }
        const int timeout = PrepareRound(MonotonicMs());
        const std::size_t count = m_sources.empty() ? m_fds.size() : m_polled.size();
        const int ready = poll(PolledSet(), count, timeout);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return FailErrno(error, "poll");
        }
        HandleSources(MonotonicMs());
        if (ready > 0) {
            Dispatch();
        }
        RunDueTimers();
    }
    return true;
}
