#pragma once

#include "core/UniqueFd.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <unordered_map>
#include <vector>

// One event loop for a program that serves many descriptors: an epoll set of every
// watched descriptor, kept across wake-ups, plus timers on the monotonic clock. Events
// are the poll(2) bits (POLLIN, POLLPRI, POLLOUT; POLLERR and POLLHUP always come),
// which epoll shares. Handlers may watch, change and unwatch descriptors (their own
// included) and add or cancel timers while they run.
//
// A wake-up costs epoll_wait() and the handlers of the descriptors that are ready;
// what a descriptor waits for is told to the kernel only when it changes, so a relay
// that changes its interest when a buffer fills or drains pays nothing in between.
//
// The loop serves the thread that runs it; nothing here may be called from another
// while it runs.
class PollLoop
{
public:
    using Handler = std::function<void(short revents)>;
    using TimerId = std::uint64_t;

    PollLoop();
    ~PollLoop();
    PollLoop(const PollLoop&) = delete;
    PollLoop& operator=(const PollLoop&) = delete;

    // Watching a descriptor that is watched already replaces its events and handler.
    // A descriptor must be unwatched before it is closed: the kernel keeps its place in
    // the set for as long as another copy of it (a forked child's, one passed away over
    // a socket) is open.
    void Watch(int fd, short events, Handler handler);
    // A descriptor with no events is taken out of the set, which would otherwise still
    // report its errors and hang-ups: a paused connection must not make the loop spin.
    void Change(int fd, short events);
    void Unwatch(int fd);

    TimerId After(int delayMs, std::function<void()> callback);
    void Cancel(TimerId id);

    // Runs until Stop(); false when the loop's own calls fail.
    [[nodiscard]] bool Run(std::string* error);
    void Stop() { m_stopped = true; }

private:
    struct Entry
    {
        int fd;
        std::uint64_t id;
        short events;
        Handler handler;
    };

    void Register(Entry& entry, short events);
    void RunDueTimers();
    int NextTimeoutMs() const;

    UniqueFd m_epoll;
    int m_epollErrno = 0;
    // The kernel's set names each entry by an id of its own, never reused: a ready result
    // for an entry unwatched meanwhile finds nothing, and one watched later at the same
    // number never receives it.
    std::unordered_map<std::uint64_t, std::unique_ptr<Entry>> m_entries;
    std::unordered_map<int, std::uint64_t> m_idByFd;
    std::uint64_t m_nextId = 1;
    // Entries unwatched while a round runs stay until it is over, so a handler that
    // unwatches itself keeps running on an object that still exists.
    std::vector<std::unique_ptr<Entry>> m_retired;

    std::map<std::pair<std::int64_t, TimerId>, std::function<void()>> m_timers;
    std::unordered_map<TimerId, std::int64_t> m_timerDue;
    TimerId m_nextTimer = 1;
    bool m_stopped = false;
};
