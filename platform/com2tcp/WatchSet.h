#pragma once

#include "core/UniqueFd.h"

#include <array>
#include <cstddef>

// The bridge's few descriptors in one epoll set kept across waits, each in a slot of its
// own. What a slot waits for is told to the kernel only when it changes, so a wait costs
// one epoll_wait() instead of poll()'s visit to every descriptor, and a relay whose
// buffers neither fill nor drain makes no other call. Events are poll(2)'s bits; as with
// poll(), POLLERR and POLLHUP come even for a slot that waits for nothing.
//
// Why not core/PollLoop: that loop takes a descriptor that waits for nothing out of the set,
// so a paused connection cannot make it spin, and calls a handler through a table per event.
// The bridge wants the opposite of the first (a device that goes must be seen at once, even
// while its buffer is full and it waits for nothing) and has no use for the second: its few
// descriptors are fixed slots, served in the order the byte path needs.
class WatchSet
{
public:
    enum Slot : std::size_t
    {
        Signals,
        Device,
        Network,
        LineWatch,
        Hold,
        Waiting, // server mode: clients arriving while one is served
        SlotCount
    };

    WatchSet();

    // Slot watches fd for events from now on; -1 watches nothing.
    void Watch(Slot slot, int fd, short events);
    // Before a slot's descriptor is closed or replaced by another at the same number: the
    // kernel keeps a closed descriptor in the set while another copy of it is open (the
    // master the pair daemon passed over holds the daemon's copy), and a new one at the
    // same number would be taken for the old.
    void Forget(Slot slot);

    // Waits as poll() does; false with errno set when the set cannot be used.
    [[nodiscard]] bool Wait(int timeoutMs);
    // From now on a wait that follows one with events first asks the kernel again without
    // sleeping, for up to microseconds, and sleeps only when nothing came meanwhile: the
    // next event of an exchange then finds the bridge awake, at the price of a core for
    // that long after each event. An idle set sleeps as before.
    void PollBeforeSleep(int microseconds) { m_pollUs = microseconds; }
    // What the last wait reported for slot, provided it still watches fd.
    [[nodiscard]] short Events(Slot slot, int fd) const;

private:
    struct Entry
    {
        int fd = -1;
        short events = 0;
        short revents = 0; // of the last wait, while fd stays watched
    };

    // epoll_wait() into m_entries' revents; its count, or -1 with errno.
    int Collect(int timeoutMs);
    // Asks without sleeping until an event comes or m_pollUs have passed; as Collect().
    int Poll();

    UniqueFd m_epoll;
    int m_pollUs = 0;
    bool m_lastHadEvents = false;
    int m_failure = 0; // errno of a call that failed, for the next Wait()
    std::array<Entry, SlotCount> m_entries{};
};
