#include "platform/vspd/RelayBuffer.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vspd {

RelayBuffer::RelayBuffer(std::size_t capacity) : m_data(capacity) {}

ssize_t RelayBuffer::FillFrom(int fd)
{
    ssize_t total = 0;
    while (!Full()) {
        if (m_tail == m_data.size()) {
            // Move the unsent bytes to the front so reads stay contiguous.
            std::memmove(m_data.data(), m_data.data() + m_head, m_tail - m_head);
            m_tail -= m_head;
            m_head = 0;
        }
        const ssize_t n = read(fd, m_data.data() + m_tail, m_data.size() - m_tail);
        if (n > 0) {
            m_tail += static_cast<std::size_t>(n);
            total += n;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            break;
        }
        // 0 or an error: report it unless bytes were already taken this round.
        if (total > 0) {
            break;
        }
        if (n == 0) {
            errno = EIO;
        }
        return -1;
    }
    return total;
}

ssize_t RelayBuffer::DrainTo(int fd)
{
    ssize_t total = 0;
    while (!Empty()) {
        const ssize_t n = write(fd, m_data.data() + m_head, m_tail - m_head);
        if (n > 0) {
            m_head += static_cast<std::size_t>(n);
            total += n;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            break;
        }
        if (total > 0) {
            break;
        }
        return -1;
    }
    if (Empty()) {
        m_head = m_tail = 0;
    }
    return total;
}

} // namespace vspd
