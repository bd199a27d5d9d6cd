#include "platform/com2tcp/LineWatch.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// A notice is one short line; anything longer is not one.
constexpr std::size_t MaxNotice = 512;

} // namespace

void LineWatch::Start(const std::string& devicePath)
{
    const std::string folder = LineNoticeFolder(devicePath);
    m_name = LineNoticeName(devicePath);
    m_path = folder + "/" + m_name;
    UniqueFd inotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // The daemon replaces the file by rename; a watch on the file itself would die with
    // the first replacement. The folder is watched even before the file is there.
    if (inotify.Get() < 0 || access(folder.c_str(), F_OK) != 0 ||
        inotify_add_watch(inotify.Get(), folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        return;
    }
    m_inotify = std::move(inotify);
}

bool LineWatch::Woken()
{
    bool ours = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(m_inotify.Get(), buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return ours;
        }
        for (ssize_t pos = 0; pos < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + pos);
            if (event->len > 0 && m_name == event->name) {
                ours = true;
            }
            pos += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

std::optional<LineNotice> LineWatch::Read() const
{
    if (m_path.empty()) {
        return std::nullopt;
    }
    const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    char text[MaxNotice];
    ssize_t n;
    do {
        n = read(fd, text, sizeof text);
    } while (n < 0 && errno == EINTR);
    close(fd);
    LineNotice notice;
    if (n <= 0 || static_cast<std::size_t>(n) == sizeof text ||
        !ParseLineNotice({text, static_cast<std::size_t>(n)}, notice)) {
        return std::nullopt;
    }
    return notice;
}
