#include "vports/BusReplyWalk.h"

#include <cstdint>

namespace {

std::uint32_t ReadWord(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr std::size_t kEntryHeader = 8;

} // namespace

bool WalkBusReply(const unsigned char* buffer, std::size_t size,
                  const std::function<bool(std::u16string_view)>& onName)
{
    std::size_t offset = 0;
    for (;;) {
        // Offsets only grow (nextOffset > 0), so the walk ends within size steps.
        if (size < kEntryHeader || offset > size - kEntryHeader) {
            return false;
        }
        const std::uint32_t next = ReadWord(buffer + offset);
        if (next == 0) {
            return true;
        }
        const std::uint32_t nameOffset = ReadWord(buffer + offset + 4);
        if (nameOffset != 0) {
            if (nameOffset >= size - offset) {
                return false;
            }
            const std::size_t nameStart = offset + nameOffset;
            std::u16string name;
            bool terminated = false;
            for (std::size_t at = nameStart; at + 2 <= size && name.size() <= kMaxBusNameUnits;
                 at += 2) {
                const char16_t unit = static_cast<char16_t>(buffer[at] | buffer[at + 1] << 8);
                if (unit == 0) {
                    terminated = true;
                    break;
                }
                name.push_back(unit);
            }
            if (!terminated || name.size() > kMaxBusNameUnits) {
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

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = '?';
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
