/*
 * Turns inotify's queue into callbacks keyed by watch number: Add returns the number that Drain
 * later reports, over the one non-blocking descriptor they share.
 */
#include "platform/vspd/daemon/CloseWatch.h"

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace vspd {

CloseWatch::CloseWatch() : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

CloseWatch::~CloseWatch()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}

int CloseWatch::Add(const std::string& path)
{
    // Paths to the same file yield the same number, so one Remove ends the watch for both.
    return m_fd < 0 ? -1 : inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_CLOSE);
}

void CloseWatch::Remove(int watch)
{
    if (m_fd >= 0 && watch >= 0) {
        (void)inotify_rm_watch(m_fd, watch);
    }
}

void CloseWatch::Drain(const std::function<void(int watch)>& opened,
                       const std::function<void(int watch)>& closed)
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // An empty queue (EAGAIN) ends the loop, and so does a descriptor of -1 (EBADF).
        if (n <= 0) {
            return;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_Q_OVERFLOW) {
                closed(-1);
            } else {
                // One event may carry both when the kernel merged them.
                if (event->mask & IN_OPEN) {
                    opened(event->wd);
                }
                if (event->mask & IN_CLOSE) {
                    closed(event->wd);
                }
            }
            // len is the padded name's size, 0 for a watched file itself, so the next event then
            // starts 16 bytes on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace vspd
