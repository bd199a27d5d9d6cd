/*
 * Checks UTF-8 and writes JSON string literals. Quote takes its input from the front, one
 * character or bad byte per step, and asks Utf8SequenceLength about bytes beyond ASCII; the JSON
 * reader uses the same check.
 */
#include "cli/JsonText.h"

#include <cstdio>

namespace json {

std::size_t Utf8SequenceLength(std::string_view text)
{
    if (text.empty()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    unsigned min = 0;
    unsigned code = 0;
    // C0 and C1 could begin only overlong forms, and F5 upwards would pass U+10FFFF, so these
    // leads give 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u, min = 0x10000;
    } else {
        return lead < 0x80 ? 1 : 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0u) != 0x80u) {
            return 0;
        }
        code = (code << 6) | (next & 0x3Fu);
    }
    // E2 82 AC decodes to 0x20AC and passes; E0 80 80 decodes to 0, below its min of 0x800, and is
    // refused as overlong.
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code >= min && code <= 0x10FFFF && !surrogate ? length : 0;
}

std::string Quote(std::string_view text)
{
    std::string out = "\"";
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text[0]);
        std::size_t used = 1;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const std::size_t length = Utf8SequenceLength(text); length != 0) {
            out.append(text.substr(0, length));
            used = length;
        } else {
            // One byte is used up, so a sequence cut short, such as E2 82, gives two replacement
            // characters.
            out += "\xEF\xBF\xBD";
        }
        text.remove_prefix(used);
    }
    return out + "\"";
}

} // namespace json
