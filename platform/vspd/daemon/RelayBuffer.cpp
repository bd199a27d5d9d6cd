#include "platform/vspd/daemon/RelayBuffer.h"

#include <cerrno>
#include <sys/uio.h>

namespace vspd {

namespace {

std::size_t Length(const iovec* parts, int count)
{
    std::size_t length = 0;
    for (int i = 0; i < count; ++i) {
        length += parts[i].iov_len;
    }
    return length;
}

} // namespace

ssize_t RelayBuffer::Fill(int fd, std::uint8_t* status)
{
    if (status != nullptr) {
        *status = 0;
    }
    ssize_t total = 0;
    for (;;) {
        // A packet read leads with its header, which fits even in a full buffer: a
        // status is read while the data waits.
        std::uint8_t header = 0;
        iovec ring[2] = {};
        const int ringParts = m_ring.Writable(ring);
        iovec parts[3] = {{&header, 1}, ring[0], ring[1]};
        iovec* const first = status != nullptr ? parts : parts + 1;
        const int count = ringParts + (status != nullptr ? 1 : 0);
        const std::size_t wanted = Length(first, count);
        if (wanted == 0) {
            return total; // full
        }
        const ssize_t n = readv(fd, first, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            return total;
        }
        if (n <= 0) {
            // The end or an error: reported unless bytes were already taken this round.
            if (total > 0) {
                return total;
            }
            if (n == 0) {
                errno = EIO;
            }
            return -1;
        }
        if (status != nullptr && header != 0) {
            *status = header;
            return total;
        }
        const std::size_t data = static_cast<std::size_t>(n) - (status != nullptr ? 1 : 0);
        m_ring.Commit(data);
        total += static_cast<ssize_t>(data);
        if (data == 0 || static_cast<std::size_t>(n) < wanted) {
            return total; // no room for data, or a short read: nothing more is waiting
        }
    }
}

std::string RelayBuffer::TakeAll()
{
    iovec parts[2];
    const int count = m_ring.Readable(parts);
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes.append(static_cast<const char*>(parts[i].iov_base), parts[i].iov_len);
    }
    m_ring.Clear();
    return bytes;
}

std::size_t RelayBuffer::Append(std::string_view bytes)
{
    return m_ring.Append(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

ssize_t RelayBuffer::DrainTo(int fd)
{
    ssize_t total = 0;
    while (!Empty()) {
        iovec parts[2];
        const int count = m_ring.Readable(parts);
        const ssize_t n = writev(fd, parts, count);
        if (n > 0) {
            m_ring.Consume(static_cast<std::size_t>(n));
            total += n;
            if (static_cast<std::size_t>(n) < Length(parts, count)) {
                break; // a short write: the fd takes no more now
            }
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
    return total;
}

} // namespace vspd
