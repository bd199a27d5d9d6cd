#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace convsim {

// The emulator's one event loop: poll() over every watched descriptor, plus timers on
// the monotonic clock. Handlers may watch, change and unwatch descriptors (their own
// included) and add or cancel timers while they run.
class PollLoop
{
public:
    using Handler = std::function<void(short revents)>;
    using TimerId = std::uint64_t;

    void Watch(int fd, short events, Handler handler);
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
        short events = 0;
        Handler handler;
        bool alive = true;
    };

    void RunDueTimers();
    int NextTimeoutMs() const;

    std::unordered_map<int, std::shared_ptr<Entry>> m_entries;
    std::map<std::pair<std::int64_t, TimerId>, std::function<void()>> m_timers;
    std::unordered_map<TimerId, std::int64_t> m_timerDue;
    TimerId m_nextTimer = 1;
    bool m_stopped = false;
};

} // namespace convsim
