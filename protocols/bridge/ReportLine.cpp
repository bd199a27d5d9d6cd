#include "protocols/bridge/ReportLine.h"

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

bool IsWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool IsWord(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (!IsWordByte(c)) {
            return false;
        }
    }
    return true;
}

bool NeedsEscape(unsigned char c)
{
    return c <= ' ' || c == '%' || c == 0x7F;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Appends the escaped value while it fits in room bytes; false when it was cut short.
bool AppendValue(std::string& out, std::string_view value, std::size_t room)
{
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        const std::size_t width = NeedsEscape(byte) ? 3 : 1;
        if (width > room) {
            return false;
        }
        room -= width;
        if (width == 1) {
            out += c;
        } else {
            out += '%';
            out += HexDigits[byte >> 4];
            out += HexDigits[byte & 0x0F];
        }
    }
    return true;
}

bool DecodeValue(std::string_view text, std::string& value)
{
    value.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            value += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low < 0) {
            return false;
        }
        value += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

} // namespace

std::string_view ReportLine::Field(std::string_view key) const
{
    for (const auto& [name, value] : fields) {
        if (name == key) {
            return value;
        }
    }
    return {};
}

std::string FormatReportLine(std::string_view event, std::initializer_list<ReportField> fields)
{
    // One byte stays for the newline.
    constexpr std::size_t Limit = MaxReportLine - 1;
    std::string line(event.substr(0, Limit));
    for (const auto& [key, value] : fields) {
        if (line.size() + 1 + key.size() + 1 > Limit) {
            break;
        }
        line += ' ';
        line += key;
        line += '=';
        if (!AppendValue(line, value, Limit - line.size())) {
            break; // cut short: nothing after it fits either
        }
    }
    line += '\n';
    return line;
}

bool ParseReportLine(std::string_view text, ReportLine& line)
{
    line = ReportLine{};
    if (text.size() >= MaxReportLine) {
        return false;
    }
    std::size_t start = 0;
    bool first = true;
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view token = text.substr(start, end - start);
        if (first) {
            if (!IsWord(token)) {
                return false;
            }
            line.event = token;
            first = false;
        } else {
            const std::size_t equals = token.find('=');
            std::string value;
            if (equals == std::string_view::npos || !IsWord(token.substr(0, equals)) ||
                !DecodeValue(token.substr(equals + 1), value)) {
                return false;
            }
            line.fields.emplace_back(std::string(token.substr(0, equals)), std::move(value));
        }
        start = end + 1;
    }
    return true;
}
