#include "platform/vspd/daemon/DaemonLog.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vspd {
namespace {

constexpr std::size_t MaxPending = 64 * 1024;

class LogSink
{
public:
    LogSink() { OpenNonBlocking(); }
    ~LogSink()
    {
        if (m_fd != STDERR_FILENO) {
            close(m_fd);
        }
    }
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;

    void Write(const std::string& line)
    {
        Flush();
        if (m_dropped > 0) {
            const std::string note = "vspbusd: " + std::to_string(m_dropped) +
                                     " log lines dropped: the log was not read\n";
            if (m_pending.size() + note.size() > MaxPending) {
                ++m_dropped;
                return;
            }
            m_pending += note;
            m_dropped = 0;
        }
        if (m_pending.size() + line.size() > MaxPending) {
            ++m_dropped;
            return;
        }
        m_pending += line;
        Flush();
    }

private:
    // Our own non-blocking way to standard error that leaves the shared open file as it
    // is: the caller that handed us a pipe or terminal may write to it too.
    void OpenNonBlocking()
    {
        struct stat st
        {
        };
        if (fstat(STDERR_FILENO, &st) != 0 || S_ISREG(st.st_mode)) {
            return; // a file takes what we write without waiting for a reader
        }
        if (S_ISSOCK(st.st_mode)) {
            m_socket = true; // the journal's stream: send(MSG_DONTWAIT) per write
            return;
        }
        // A fresh open of a pipe or terminal is a description of its own.
        const int fd = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            m_fd = fd;
        }
    }

    void Flush()
    {
        while (!m_pending.empty()) {
            const ssize_t n = m_socket ? send(m_fd, m_pending.data(), m_pending.size(),
                                              MSG_DONTWAIT | MSG_NOSIGNAL)
                                       : write(m_fd, m_pending.data(), m_pending.size());
            if (n > 0) {
                m_pending.erase(0, static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno == EAGAIN) {
                return;
            } else {
                m_pending.clear(); // nobody is there to read it
                return;
            }
        }
    }

    int m_fd = STDERR_FILENO;
    bool m_socket = false;
    std::string m_pending;
    std::size_t m_dropped = 0;
};

} // namespace

void LogLine(const std::string& text)
{
    static std::mutex lock; // the relay threads and the control thread log alike
    static LogSink sink;
    const std::string line = "vspbusd: " + text + "\n";
    const std::lock_guard<std::mutex> hold(lock);
    sink.Write(line);
}

} // namespace vspd
