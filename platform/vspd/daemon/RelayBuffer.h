#pragma once

#include "core/ByteRing.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vspd {

// The bytes on their way through one direction of a pair. Bounded: while it is full
// the reading side is not polled, so a slow reader holds the writer back instead of
// losing bytes.
class RelayBuffer
{
public:
    explicit RelayBuffer(std::size_t capacity) : m_ring(capacity) {}

    [[nodiscard]] bool Empty() const { return m_ring.Empty(); }
    [[nodiscard]] bool Full() const { return m_ring.Free() == 0; }
    [[nodiscard]] std::size_t Size() const { return m_ring.Size(); }

    // Reads from a non-blocking fd until it has nothing more or the buffer is full. A read
    // that returns less than it asked for says the fd is empty for now, so no read is made
    // only to learn that. Returns the bytes read, or -1 with errno set when the read
    // failed first (EIO for an end of file).
    ssize_t FillFrom(int fd) { return Fill(fd, nullptr); }

    // The same for a pty master in packet mode, whose reads carry a leading byte: 0
    // before data, else a status. Stops after a status, so the caller acts on it before
    // any data that followed it is read, and hands it back in *status (0 when none).
    ssize_t FillFromPacketMaster(int fd, std::uint8_t* status) { return Fill(fd, status); }

    // Writes to a non-blocking fd until it takes no more (a short write says so) or the
    // buffer is empty. Returns the bytes written, or -1 with errno set when the write
    // failed first.
    ssize_t DrainTo(int fd);

    void Clear() { m_ring.Clear(); }

    // Everything it holds, taken out, oldest first; and bytes put at its end (as many
    // as fit, returned).
    [[nodiscard]] std::string TakeAll();
    std::size_t Append(std::string_view bytes);

private:
    // status null: plain reads; else packet-mode reads, their status byte in *status.
    ssize_t Fill(int fd, std::uint8_t* status);

    ByteRing m_ring;
};

} // namespace vspd
