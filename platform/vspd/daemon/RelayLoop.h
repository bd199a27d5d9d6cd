#pragma once

#include "core/PollLoop.h"
#include "platform/vspd/daemon/CloseWatch.h"

#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace vspd {

class VirtualPair;

// One relay thread: its own event loop over the pairs handed to it, and its own close
// watch for their slaves. The bus hands pairs over and takes them back through tasks
// that run on this thread (an eventfd wakes its loop), so a pair is touched by one
// thread at a time and nothing the relay uses is shared.
class RelayLoop
{
public:
    RelayLoop();
    ~RelayLoop();
    RelayLoop(const RelayLoop&) = delete;
    RelayLoop& operator=(const RelayLoop&) = delete;

    // Starts the thread; false (with *error) when it cannot run.
    [[nodiscard]] bool Start(std::string* error = nullptr);

    // From the thread's next wake-up on, pair relays there; the caller does not wait.
    // keeper: the holder of the kept descriptors, whose copies are no application's (see
    // VirtualPair::EndClosed).
    void Add(VirtualPair& pair, pid_t keeper);
    // The same for a pair a bridge holds (the direct path): its ends are watched here,
    // so its exclusive mode is released and its line followed, but it is not relayed.
    void AddHeld(VirtualPair& pair, pid_t keeper);
    // A new keeper (a new holder, the last one gone), from the next wake-up on; every
    // pair's ends are checked again as if just closed, as the old keeper let go of its
    // copies without a close anyone sees (they were the same open files as ours).
    void SetKeeper(pid_t keeper);
    // Stops relaying pair; when it returns, this thread no longer touches it.
    void Remove(VirtualPair& pair);
    // The same for every pair it relays.
    void RemoveAll();

private:
    // Runs task on this thread, in the order posted; Call returns once it has run.
    void Post(std::function<void()> task);
    void Call(const std::function<void()>& task);
    void RunTasks();
    void Watch(VirtualPair& pair, pid_t keeper);
    void EndClosed(int watch);

    PollLoop m_loop;
    CloseWatch m_closeWatch;
    int m_wake = -1;
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<std::function<void()>> m_tasks; // under m_lock
    // Only this thread's tasks and handlers touch these.
    std::vector<VirtualPair*> m_pairs;
    pid_t m_keeper = 0;
};

} // namespace vspd
