#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// One event loop for a program that serves many descriptors: poll() over every watched
// descriptor, plus timers on the monotonic clock. Handlers may watch, change and unwatch
// descriptors (their own included) and add or cancel timers while they run.
//
// The poll set is kept between rounds and changed in place, so a round costs poll() and
// the handlers of the descriptors that are ready, not a rebuild of the whole set.
class PollLoop
{
public:
    using Handler = std::function<void(short revents)>;
    using TimerId = std::uint64_t;

    PollLoop() = default;
    PollLoop(const PollLoop&) = delete;
    PollLoop& operator=(const PollLoop&) = delete;

    // Watching a descriptor that is watched already replaces its events and handler.
    void Watch(int fd, short events, Handler handler);
    // A descriptor with no events is left out of poll(), which would otherwise still
    // report its errors and hang-ups: a paused connection must not make the loop spin.
    void Change(int fd, short events);
    void Unwatch(int fd);

    TimerId After(int delayMs, std::function<void()> callback);
    void Cancel(TimerId id);

    // Runs until Stop(); false when poll() itself fails.
    [[nodiscard]] bool Run(std::string* error);
    void Stop() { m_stopped = true; }

private:
    struct Entry
    {
        int fd;
        Handler handler;
        std::size_t index; // into m_entries and m_fds
        bool alive;
    };

    void Compact();
    void Dispatch(std::size_t polled);
    void RunDueTimers();
    int NextTimeoutMs() const;

    // In watch order; m_fds[i] is what m_entries[i] waits for. An unwatched entry stays
    // (with fd -1 in m_fds) until the round is over, so a handler that unwatches itself
    // keeps running on an object that still exists.
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::vector<pollfd> m_fds;
    std::unordered_map<int, Entry*> m_byFd;
    bool m_needsCompact = false;

    std::map<std::pair<std::int64_t, TimerId>, std::function<void()>> m_timers;
    std::unordered_map<TimerId, std::int64_t> m_timerDue;
    TimerId m_nextTimer = 1;
    bool m_stopped = false;
};
