// The shared event loop: handlers that change the watch set while the loop runs them.
#include "core/PollLoop.h"
#include "core/UniqueFd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Pipe
{
    Pipe()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            read.Reset(fds[0]);
            write.Reset(fds[1]);
        }
    }
    void Put(char byte) const { EXPECT_EQ(::write(write.Get(), &byte, 1), 1); }
    UniqueFd read;
    UniqueFd write;
};

char Take(int fd)
{
    char byte = 0;
    EXPECT_EQ(::read(fd, &byte, 1), 1);
    return byte;
}

// Stops the loop after a generous deadline, so a fault shows as a failure, not a hang.
void StopAfterDeadline(PollLoop& loop, bool& timedOut)
{
    loop.After(10000, [&] {
        timedOut = true;
        loop.Stop();
    });
}

TEST(PollLoop, HandlerMayUnwatchItselfAndOthers)
{
    PollLoop loop;
    Pipe a;
    Pipe b;
    int calls = 0;
    a.Put('a');
    b.Put('b');
    const auto once = [&](int fd) {
        return [&, fd](short) {
            ++calls;
            // Whichever runs first removes both: the other's pending result is dropped.
            loop.Unwatch(a.read.Get());
            loop.Unwatch(b.read.Get());
            (void)Take(fd);
            loop.After(0, [&] { loop.Stop(); });
        };
    };
    loop.Watch(a.read.Get(), POLLIN, once(a.read.Get()));
    loop.Watch(b.read.Get(), POLLIN, once(b.read.Get()));
    bool timedOut = false;
    StopAfterDeadline(loop, timedOut);
    ASSERT_TRUE(loop.Run(nullptr));
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(calls, 1);
}

TEST(PollLoop, ReusedDescriptorDoesNotSeeTheOldResult)
{
    PollLoop loop;
    Pipe first;
    Pipe later; // not ready: its handler must not run on first's stale result
    Pipe trigger;
    trigger.Put('t');
    first.Put('x');
    std::vector<std::string> seen;
    const int reusedNumber = first.read.Get();
    loop.Watch(trigger.read.Get(), POLLIN, [&](short) {
        (void)Take(trigger.read.Get());
        seen.push_back("trigger");
        // Close first's reading end and put a quiet descriptor at the same number.
        loop.Unwatch(reusedNumber);
        ASSERT_EQ(dup3(later.read.Get(), reusedNumber, O_CLOEXEC), reusedNumber);
        loop.Watch(reusedNumber, POLLIN, [&](short) { seen.push_back("reused"); });
        loop.After(50, [&] { loop.Stop(); });
    });
    loop.Watch(reusedNumber, POLLIN, [&](short) { seen.push_back("first"); });
    bool timedOut = false;
    StopAfterDeadline(loop, timedOut);
    ASSERT_TRUE(loop.Run(nullptr));
    EXPECT_FALSE(timedOut);
    // Watch order puts trigger first, so first's ready result is stale by the time it
    // would be handed out.
    EXPECT_EQ(seen, std::vector<std::string>{"trigger"});
}

TEST(PollLoop, NoEventsMeansNoWakeUpsUntilChangedBack)
{
    PollLoop loop;
    Pipe pipe;
    pipe.write.Reset(); // the reader sees a hang-up for ever
    int calls = 0;
    loop.Watch(pipe.read.Get(), POLLIN, [&](short revents) {
        EXPECT_TRUE(revents & POLLHUP);
        ++calls;
        loop.Change(pipe.read.Get(), 0);
        loop.After(20, [&] {
            if (calls < 3) {
                loop.Change(pipe.read.Get(), POLLIN);
            } else {
                loop.Stop();
            }
        });
    });
    bool timedOut = false;
    StopAfterDeadline(loop, timedOut);
    ASSERT_TRUE(loop.Run(nullptr));
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(calls, 3);
}

TEST(PollLoop, TimersRunInDueOrderAndCancelledOnesNever)
{
    PollLoop loop;
    std::string order;
    loop.After(20, [&] {
        order += 'b';
        // Added while timers run, due at once: after everything that was due before.
        loop.After(0, [&] {
            order += 'n';
            loop.Stop();
        });
    });
    const PollLoop::TimerId cancelled = loop.After(10, [&] { order += 'x'; });
    loop.After(5, [&] { order += 'c'; });
    loop.After(0, [&] { order += 'a'; });
    loop.Cancel(cancelled);
    ASSERT_TRUE(loop.Run(nullptr));
    EXPECT_EQ(order, "acbn");
}

TEST(PollLoop, ReplacingAWatchKeepsOneHandler)
{
    PollLoop loop;
    Pipe pipe;
    std::string seen;
    loop.Watch(pipe.read.Get(), POLLIN, [&](short) { seen += "old"; });
    loop.Watch(pipe.read.Get(), POLLIN, [&](short) {
        seen += "new";
        (void)Take(pipe.read.Get());
        loop.Stop();
    });
    pipe.Put('x');
    bool timedOut = false;
    StopAfterDeadline(loop, timedOut);
    ASSERT_TRUE(loop.Run(nullptr));
    EXPECT_EQ(seen, "new");
}

} // namespace
