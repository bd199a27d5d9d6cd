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

// A part whose descriptors and what it waits for on them change with every round (a relay
// that stops reading while its buffer is full, a server's clients): it fills its own poll
// entries before each poll() and reads them after, instead of watching them one by one.
class PollSource
{
public:
    virtual ~PollSource() = default;

    // How many entries PreparePoll fills this round.
    [[nodiscard]] virtual std::size_t PollCount() const = 0;
    virtual void PreparePoll(pollfd* fds, std::int64_t nowMs) const = 0;
    // Called after every poll(), ready or not, with the entries PreparePoll filled.
    virtual void HandlePoll(const pollfd* fds, std::int64_t nowMs) = 0;
    // Milliseconds until it needs a round though nothing is ready, -1 when never.
    [[nodiscard]] virtual int TimeoutMs(std::int64_t nowMs) const = 0;
};

// One event loop for a program that serves many descriptors: poll() over every watched
// descriptor and every source's entries, plus timers on the monotonic clock. Handlers may
// watch, change and unwatch descriptors (their own included) and add or cancel timers
// while they run.
//
// The watched set is kept between rounds and changed in place, so a round costs poll() and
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

    // Sources are polled in the order added, before the watched descriptors are handled;
    // a source must outlive the loop's Run or be removed first.
    void AddSource(PollSource& source);
    void RemoveSource(PollSource& source);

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
    // Fills m_polled (the watched entries, then each source's) when there are sources;
    // returns the poll timeout.
    int PrepareRound(std::int64_t nowMs);
    [[nodiscard]] pollfd* PolledSet();
    void HandleSources(std::int64_t nowMs);
    void Dispatch();
    void RunDueTimers();
    int NextTimeoutMs() const;

    // In watch order; m_fds[i] is what m_entries[i] waits for. An unwatched entry stays
    // (with fd -1 in m_fds) until the round is over, so a handler that unwatches itself
    // keeps running on an object that still exists.
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::vector<pollfd> m_fds;
    std::unordered_map<int, Entry*> m_byFd;
    bool m_needsCompact = false;
    std::vector<PollSource*> m_sources;
    // What one poll() is given when there are sources: m_fds, then the sources' entries.
    std::vector<pollfd> m_polled;
    // How many watched entries the last poll() saw.
    std::size_t m_watchedPolled = 0;

    std::map<std::pair<std::int64_t, TimerId>, std::function<void()>> m_timers;
    std::unordered_map<TimerId, std::int64_t> m_timerDue;
    TimerId m_nextTimer = 1;
    bool m_stopped = false;
};
