/*
 * Buffers bytes in a ring that is filled and drained through iovec pieces. Space from Writable
 * counts as data only after Commit, and bytes from Readable stay until Consume. Append does both
 * writing steps for a block of memory.
 */
#include "core/ByteRing.h"

#include <algorithm>
#include <bit>
#include <cstring>

// A power of two lets the mask stand in for a modulo: 1000 becomes 1024 with mask 1023. m_mask is
// computed from m_storage, so m_storage must be declared before it.
ByteRing::ByteRing(std::size_t capacity)
    : m_storage(std::bit_ceil(std::max<std::size_t>(capacity, 2))), m_mask(m_storage.size() - 1)
{}

int ByteRing::Readable(iovec (&parts)[2]) const
{
    const std::size_t size = Size();
    if (size == 0) {
        return 0;
    }
    const std::size_t start = m_head & m_mask;
    // Data that runs past the end continues at offset 0: with 8 bytes of storage, start 6 and size
    // 5, the pieces hold 2 and 3 bytes.
    const std::size_t first = std::min(size, m_storage.size() - start);
    parts[0] = {const_cast<std::uint8_t*>(m_storage.data()) + start, first};
    if (first == size) {
        return 1;
    }
    parts[1] = {const_cast<std::uint8_t*>(m_storage.data()), size - first};
    return 2;
}

void ByteRing::Consume(std::size_t count)
{
    m_head += std::min(count, Size());
    if (m_head == m_tail) {
        // Start again at offset 0 so the next fill is one contiguous piece.
        m_head = m_tail = 0;
    }
}

int ByteRing::Writable(iovec (&parts)[2])
{
    const std::size_t free = Free();
    if (free == 0) {
        return 0;
    }
    const std::size_t start = m_tail & m_mask;
    const std::size_t first = std::min(free, m_storage.size() - start);
    parts[0] = {m_storage.data() + start, first};
    if (first == free) {
        return 1;
    }
    parts[1] = {m_storage.data(), free - first};
    return 2;
}

void ByteRing::Commit(std::size_t count)
{
    m_tail += std::min(count, Free());
}

std::size_t ByteRing::Append(const std::uint8_t* bytes, std::size_t count)
{
    iovec parts[2];
    const int n = Writable(parts);
    std::size_t done = 0;
    for (int i = 0; i < n && done < count; ++i) {
        const std::size_t chunk = std::min(parts[i].iov_len, count - done);
        std::memcpy(parts[i].iov_base, bytes + done, chunk);
        done += chunk;
    }
    Commit(done);
    // Fewer than count when the ring fills up; the caller keeps the rest.
    return done;
}
