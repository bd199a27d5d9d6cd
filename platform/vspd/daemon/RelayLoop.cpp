/*
 * Runs a poll loop on its own thread and lets other threads change its set of pairs by queued
 * tasks. Post queues a task and writes to an eventfd, whose handler RunTasks takes the queue and
 * runs it between the loop's other handlers; Call also waits for the result. Only the queue needs
 * the mutex, as pairs and keeper are touched by tasks and handlers alone. A second handler passes
 * opens and closes seen by the close watch to the pairs.
 */
#include "platform/vspd/daemon/RelayLoop.h"

#include "core/ErrorText.h"
#include "platform/vspd/daemon/DaemonLog.h"
#include "platform/vspd/daemon/VirtualPair.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vspd {

RelayLoop::RelayLoop() : m_wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_wake >= 0) {
        m_loop.Watch(m_wake, POLLIN, [this](short) { RunTasks(); });
    }
    if (m_closeWatch.Fd() >= 0) {
        m_loop.Watch(m_closeWatch.Fd(), POLLIN, [this](short) {
            m_closeWatch.Drain(
                [this](int watch) {
                    // The event carries only a watch number, not its pair, so each pair is offered
                    // it.
                    for (VirtualPair* pair : m_pairs) {
                        pair->EndOpened(watch);
                    }
                },
                [this](int watch) { EndClosed(watch); });
        });
    }
}

RelayLoop::~RelayLoop()
{
    if (m_thread.joinable()) {
        // Stop runs as a task on the loop's own thread, and the join then waits for Run to return
        // before the members it uses go away.
        Call([this] { m_loop.Stop(); });
        m_thread.join();
    }
    m_loop.Unwatch(m_closeWatch.Fd());
    if (m_wake >= 0) {
        m_loop.Unwatch(m_wake);
        close(m_wake);
    }
}

bool RelayLoop::Start(std::string* error)
{
    if (m_wake < 0) {
        return FailErrno(error, "eventfd");
    }
    m_thread = std::thread([this] {
        std::string failure;
        if (!m_loop.Run(&failure)) {
            LogLine("a relay loop stopped: " + failure);
        }
    });
    return true;
}

void RelayLoop::Add(VirtualPair& pair, pid_t keeper)
{
    // Only a reference is queued, so the pair must stay alive until Remove or RemoveAll has
    // returned.
    Post([this, &pair, keeper] {
        Watch(pair, keeper);
        pair.Attach(m_loop);
    });
}

void RelayLoop::AddHeld(VirtualPair& pair, pid_t keeper)
{
    Post([this, &pair, keeper] { Watch(pair, keeper); });
}

void RelayLoop::Watch(VirtualPair& pair, pid_t keeper)
{
    m_keeper = keeper;
    // The watch goes in before the check below: the other way round, a close between the two would
    // be missed by both.
    pair.Watch(m_closeWatch, m_loop);
    // Opens and closes before the watch was in place went unreported: an application may
    // have opened, locked and closed the port before this task ran (the creator is
    // answered at once), or while the pair moved between relaying and a bridge's hold, or
    // while no daemon ran at all.
    pair.EndClosed(-1, keeper);
    m_pairs.push_back(&pair);
}

void RelayLoop::SetKeeper(pid_t keeper)
{
    Post([this, keeper] {
        m_keeper = keeper;
        for (VirtualPair* pair : m_pairs) {
            pair->EndClosed(-1, keeper);
        }
    });
}

void RelayLoop::Remove(VirtualPair& pair)
{
    // Waits, unlike Add, because the caller may destroy the pair or hand it to another thread as
    // soon as this returns. Tasks run in order, so an Add still queued is done first.
    Call([this, &pair] {
        pair.Detach();
        pair.Unwatch(m_closeWatch);
        std::erase(m_pairs, &pair);
    });
}

void RelayLoop::RemoveAll()
{
    Call([this] {
        for (VirtualPair* pair : m_pairs) {
            pair->Detach();
            pair->Unwatch(m_closeWatch);
        }
        m_pairs.clear();
    });
}

void RelayLoop::Post(std::function<void()> task)
{
    if (!m_thread.joinable()) {
        task(); // not started: the caller's thread is the only one
        return;
    }
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_tasks.push_back(std::move(task));
    }
    const std::uint64_t one = 1;
    // Only an interrupted write is repeated. EAGAIN would mean the counter is at its limit, and
    // then the eventfd is readable and the loop wakes anyway.
    while (write(m_wake, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// Not to be used from the loop's own thread once started: the task would wait for that thread,
// which would be waiting here. The task may refer to the caller's locals, as they live until it
// has run.
void RelayLoop::Call(const std::function<void()>& task)
{
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    Post([&] {
        task();
        // Held across the notify: the lock and the signal live on the caller's stack, and the
        // caller cannot wake, return and destroy them before this lock is released.
        const std::lock_guard<std::mutex> holdDone(doneLock);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock<std::mutex> waiting(doneLock);
    doneSignal.wait(waiting, [&] { return done; });
}

void RelayLoop::RunTasks()
{
    // Reading resets the counter, so it comes before the queue is taken: a task posted in between
    // raises it again and at worst causes an empty round. Three posts before one wake-up make it
    // 3, and one read and one swap handle all three.
    std::uint64_t count = 0;
    if (read(m_wake, &count, sizeof count) < 0 && errno != EAGAIN && errno != EINTR) {
        LogLine(std::string("reading a relay loop's wake-up: ") + std::strerror(errno));
    }
    std::vector<std::function<void()>> tasks;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        // Taken out in one step so tasks run without the lock; other threads can post meanwhile,
        // and a task that posts does not deadlock.
        tasks.swap(m_tasks);
    }
    for (const auto& task : tasks) {
        task();
    }
}

void RelayLoop::EndClosed(int watch)
{
    // The keeper goes along so that its copies of the descriptors are not taken for an
    // application's.
    for (VirtualPair* pair : m_pairs) {
        pair->EndClosed(watch, m_keeper);
    }
}

} // namespace vspd
