/*
 * Lays out rows of text in columns for a terminal. Rows are gathered first and the widths worked
 * out only when the text is asked for, since a later row may widen a column. Widths count terminal
 * columns rather than bytes, and the cells of added rows are escaped before they are stored, so
 * measuring and printing see the same text.
 */
#include "cli/TextTable.h"

#include <algorithm>
#include <cstdio>

namespace {

// Columns a UTF-8 text takes on a terminal: East Asian wide characters take two.
std::size_t DisplayWidth(const std::string& text)
{
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        length = std::min(length, text.size() - i);
        // The shift leaves the payload bits of the lead byte: for E6 BC A2 the length is 3, the
        // mask 0x0F and the code 0x6F22, which is wide. A sequence cut off by the end of the text
        // is shortened first, so no byte past it is read.
        unsigned code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        const bool wide =
            (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
            (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
            (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
            (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
        width += wide ? 2 : 1;
        i += length;
    }
    return width;
}

// A cell as a terminal may be given it: C0 controls, DEL and C1 controls (a line end, an
// escape sequence from a name) shown as \xNN or \u00NN instead of acting.
std::string Printable(const std::string& text)
{
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        char escaped[8];
        if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else if (c1) {
            std::snprintf(escaped, sizeof escaped, "\\u00%02X",
                          static_cast<unsigned char>(text[++i]));
            shown += escaped;
        } else {
            shown += text[i];
        }
    }
    return shown;
}

} // namespace

TextTable::TextTable(std::vector<std::string> header)
{
    // The header fixes the number of columns and is stored as given, without the escaping of
    // AddRow.
    m_rows.push_back(std::move(header));
}

void TextTable::AddRow(std::vector<std::string> cells)
{
    // Missing cells become empty and surplus ones are dropped, so Text can index widths by any
    // row's columns.
    cells.resize(m_rows.front().size());
    for (std::string& cell : cells) {
        cell = Printable(cell);
    }
    m_rows.push_back(std::move(cells));
}

std::string TextTable::Text() const
{
    std::vector<std::size_t> widths(m_rows.front().size(), 0);
    for (const auto& row : m_rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], DisplayWidth(row[c]));
        }
    }
    std::string text;
    for (const auto& row : m_rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size()) {
                line.append(widths[c] - DisplayWidth(row[c]) + 2, ' ');
            }
        }
        // For a row of blanks the search gives npos, and npos + 1 is 0, so the whole line is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + '\n';
    }
    return text;
}
