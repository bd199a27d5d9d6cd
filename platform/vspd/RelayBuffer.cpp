/*
 * Moves bytes between descriptors and a ring buffer with readv and writev, so free space or data
 * that wraps round the ring's end still takes one system call. The loops run until the ring or the
 * descriptor has no more to give, so the descriptors must be non-blocking.
 */
#include "platform/vspd/RelayBuffer.h"

#include <cerrno>
#include <sys/uio.h>

namespace vspd {

ssize_t RelayBuffer::FillFrom(int fd)
{
    ssize_t total = 0;
    while (!Full()) {
        iovec parts[2];
        const int count = m_ring.Writable(parts);
        const ssize_t n = readv(fd, parts, count);
        if (n > 0) {
            m_ring.Commit(static_cast<std::size_t>(n));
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
            // End of file leaves errno untouched, so it is set here and the caller sees a hangup.
            errno = EIO;
        }
        return -1;
    }
    return total;
}

ssize_t RelayBuffer::FillFromPacketMaster(int fd, std::uint8_t* status)
{
    *status = 0;
    ssize_t total = 0;
    for (;;) {
        // Even a full buffer reads a status: the header alone fits.
        std::uint8_t header = 0;
        iovec ring[2] = {};
        const int count = m_ring.Writable(ring);
        iovec parts[3] = {{&header, 1}, ring[0], ring[1]};
        const ssize_t n = readv(fd, parts, 1 + count);
        if (n > 0 && header != 0) {
            *status = header;
            // Bytes counted in total arrived before this status; stopping here lets the caller act
            // on it before later data is read.
            return total;
        }
        // The header is not payload: n = 101 commits 100 bytes.
        if (n > 1) {
            m_ring.Commit(static_cast<std::size_t>(n - 1));
            total += n - 1;
            continue;
        }
        if (n == 1 || (n < 0 && errno == EAGAIN)) {
            break; // nothing more, or no room for it
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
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
        iovec parts[2];
        const int count = m_ring.Readable(parts);
        const ssize_t n = writev(fd, parts, count);
        if (n > 0) {
            m_ring.Consume(static_cast<std::size_t>(n));
            total += n;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // What the descriptor would not take stays in the ring for a later call.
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
