#include "vports/ReportReader.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What one call reads at most: a few hundred lines.
constexpr std::size_t MaxReadPerCall = 64 * 1024;

} // namespace

ReportReader::ReportReader(int fd) : m_fd(fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) {
        (void)fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
}

bool ReportReader::ReadAvailable(const std::function<void(const ReportLine&)>& onLine)
{
    char buffer[4096];
    std::size_t total = 0;
    while (m_fd.Valid() && total < MaxReadPerCall) {
        const ssize_t n = read(m_fd.Get(), buffer, sizeof buffer);
        if (n > 0) {
            m_pending.append(buffer, static_cast<std::size_t>(n));
            total += static_cast<std::size_t>(n);
            TakeLines(onLine);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        } else {
            m_fd.Reset(); // end of stream: a line cut short by it is dropped
            m_pending.clear();
        }
    }
    return m_fd.Valid();
}

void ReportReader::TakeLines(const std::function<void(const ReportLine&)>& onLine)
{
    std::size_t start = 0;
    for (std::size_t end; (end = m_pending.find('\n', start)) != std::string::npos;
         start = end + 1) {
        if (m_skipping) {
            m_skipping = false;
            continue;
        }
        ReportLine line;
        if (ParseReportLine(std::string_view(m_pending).substr(start, end - start), line)) {
            onLine(line);
        }
    }
    m_pending.erase(0, start);
    if (m_pending.size() >= MaxReportLine) {
        // No report is this long: forget it up to its end.
        m_pending.clear();
        m_skipping = true;
    }
}
