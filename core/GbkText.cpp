/*
 * Converts text between GBK and UTF-8 and measures GBK bytes for fixed-width fields. FitsGbk
 * relies on the two conversions undoing each other.
 */
#include "core/GbkText.h"

#include "core/TextConverter.h"

#include <cstring>

namespace gbk {

std::string ToUtf8(std::string_view gbkBytes)
{
    // Built on the first call and reused by later ones.
    static TextConverter converter("UTF-8", "GBK", 1, "?");
    return converter.Convert(gbkBytes);
}

std::string FromUtf8(std::string_view utf8)
{
    static TextConverter converter("GBK", "UTF-8", 1, "?");
    return converter.Convert(utf8);
}

bool FitsGbk(std::string_view utf8)
{
    return ToUtf8(FromUtf8(utf8)) == utf8;
}

std::string_view FitPrefix(std::string_view gbkBytes, std::size_t maxBytes)
{
    std::size_t end = 0;
    while (end < gbkBytes.size()) {
        const auto lead = static_cast<unsigned char>(gbkBytes[end]);
        // A lead byte from 0x81 to 0xFE starts a two-byte character. For B0 A1 41 B0 A1 and
        // maxBytes 4, end goes 0, 2, 3 and stops, as 5 exceeds 4.
        const std::size_t width = (lead >= 0x81 && lead <= 0xFE) ? 2 : 1;
        if (end + width > maxBytes || end + width > gbkBytes.size()) {
            break;
        }
        end += width;
    }
    return gbkBytes.substr(0, end);
}

std::string_view FieldText(const char* field, std::size_t width)
{
    const void* nul = std::memchr(field, '\0', width);
    const std::size_t length =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : width;
    return {field, length};
}

} // namespace gbk
