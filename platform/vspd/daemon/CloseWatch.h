#pragma once

#include <functional>
#include <string>

namespace vspd {

// Tells when anyone opens or closes one of a set of files: inotify's events on their
// paths, which a pty slave under /dev/pts reports like any file. One inotify
// descriptor serves every watched file.
class CloseWatch
{
public:
    CloseWatch();
    ~CloseWatch();
    CloseWatch(const CloseWatch&) = delete;
    CloseWatch& operator=(const CloseWatch&) = delete;

    // The watch's number for path, -1 when it cannot be watched.
    [[nodiscard]] int Add(const std::string& path);
    void Remove(int watch);

    // For the event loop: readable when closes are waiting. -1 when inotify is unavailable.
    int Fd() const { return m_fd; }

    // Reads what is waiting and calls opened(watch) for each open and closed(watch) for
    // each close; closed(-1) when the kernel dropped events, so every watched file may
    // have been opened or closed.
    void Drain(const std::function<void(int watch)>& opened,
               const std::function<void(int watch)>& closed);

private:
    int m_fd = -1;
};

} // namespace vspd
