#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/uio.h>
#include <vector>

// A fixed-size FIFO of bytes for one direction of a relay. Its free space and its
// contents are handed out as at most two iovecs, so a single readv()/writev() fills or
// drains it without copying, wrap-around included.
class ByteRing
{
public:
    // capacity is rounded up to a power of two.
    explicit ByteRing(std::size_t capacity);

    std::size_t Size() const { return m_tail - m_head; }
    std::size_t Free() const { return m_storage.size() - Size(); }
    bool Empty() const { return m_tail == m_head; }
    std::size_t Capacity() const { return m_storage.size(); }

    // The queued bytes, oldest first; returns the number of iovecs filled (0 to 2).
    int Readable(iovec (&parts)[2]) const;
    void Consume(std::size_t count);

    // The free space in write order; returns the number of iovecs filled (0 to 2).
    int Writable(iovec (&parts)[2]);
    void Commit(std::size_t count);

    // Copies as many bytes as fit; returns how many.
    std::size_t Append(const std::uint8_t* bytes, std::size_t count);
    void Clear() { m_head = m_tail = 0; }

private:
    std::vector<std::uint8_t> m_storage;
    std::size_t m_mask;
    // Running counters: the offset is counter & m_mask, the size their difference.
    std::size_t m_head = 0;
    std::size_t m_tail = 0;
};
