/*
 * Steps through a driver reply and copies each name into a local string for the callback, so the
 * view passed on is valid only during that call.
 */
#include "vports/BusReplyWalk.h"

#include "core/ByteOrder.h"

#include <cstdint>

namespace {

// Size of an entry's two words. The buffer size is compared with it first, so size - EntryHeader
// cannot wrap.
constexpr std::size_t EntryHeader = 8;

} // namespace

bool WalkBusReply(const unsigned char* buffer, std::size_t size,
                  const std::function<bool(std::u16string_view)>& onName)
{
    std::size_t offset = 0;
    for (;;) {
        // Offsets only grow (nextOffset > 0), so the walk ends within size steps.
        if (size < EntryHeader || offset > size - EntryHeader) {
            return false;
        }
        const std::uint32_t next = ReadLe32(buffer + offset);
        if (next == 0) {
            return true;
        }
        const std::uint32_t nameOffset = ReadLe32(buffer + offset + 4);
        if (nameOffset != 0) {
            // The name offset counts from its entry: with size 64 and offset 16, 48 is refused
            // here, while 47 fails below for want of a whole unit.
            if (nameOffset >= size - offset) {
                return false;
            }
            const std::size_t nameStart = offset + nameOffset;
            std::u16string name;
            bool terminated = false;
            // The <= leaves room to read the NUL after a name of exactly 128 units; a 129th unit
            // ends the loop unterminated.
            for (std::size_t at = nameStart; at + 2 <= size && name.size() <= MaxBusNameUnits;
                 at += 2) {
                const char16_t unit = static_cast<char16_t>(ReadLe16(buffer + at));
                if (unit == 0) {
                    terminated = true;
                    break;
                }
                name.push_back(unit);
            }
            if (!terminated || name.size() > MaxBusNameUnits) {
                return false;
            }
            if (!onName(name)) {
                return true;
            }
        }
        if (next > size - offset) {
            return false;
        }
        offset += next;
    }
}
