/*
 * Formats and parses the notice line about a pair's application end, and derives from a port
 * link's path where the pair daemon's files are. The line is the text of the line settings
 * followed by two flush counters, which are looked up by key. The path functions split the link at
 * its last '/' through NameStart and only work on the text, without touching the file system.
 */
#include "protocols/pair/LineNotice.h"

#include <algorithm>
#include <charconv>

namespace {

// The value after key in text, or an empty view.
std::string_view ValueOf(std::string_view text, std::string_view key)
{
    std::size_t pos = 0;
    while ((pos = text.find(key, pos)) != std::string_view::npos) {
        // The key must be a whole word followed by a space, so a match inside a longer word is
        // passed over and the search goes on behind it. In "output-flushes 3\n" the key ends at
        // 14, and the value is what stands from 15 up to the newline at 16.
        const bool wordStart = pos == 0 || text[pos - 1] == ' ';
        const std::size_t after = pos + key.size();
        if (wordStart && after < text.size() && text[after] == ' ') {
            const std::size_t start = after + 1;
            const std::size_t end = std::min(text.find_first_of(" \r\n", start), text.size());
            return text.substr(start, end - start);
        }
        pos = after;
    }
    return {};
}

bool Counter(std::string_view text, std::string_view key, std::uint32_t& value)
{
    const std::string_view word = ValueOf(text, key);
    const char* end = word.data() + word.size();
    const auto [last, ec] = std::from_chars(word.data(), end, value);
    // A missing key gives an empty word, which is refused here.
    return !word.empty() && ec == std::errc() && last == end;
}

std::size_t NameStart(const std::string& linkPath)
{
    const std::size_t slash = linkPath.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

} // namespace

std::string FormatLineNotice(const LineNotice& notice)
{
    return FormatLineSettings(notice.settings) + " input-flushes " +
           std::to_string(notice.inputFlushes) + " output-flushes " +
           std::to_string(notice.outputFlushes) + "\n";
}

bool ParseLineNotice(std::string_view text, LineNotice& notice)
{
    // Parsing fills a copy, so a line that fails halfway leaves the caller's notice unchanged.
    LineNotice parsed = notice;
    if (!ParseLineSettings(text, parsed.settings) ||
        !Counter(text, "input-flushes", parsed.inputFlushes) ||
        !Counter(text, "output-flushes", parsed.outputFlushes)) {
        return false;
    }
    notice = parsed;
    return true;
}

std::string LineNoticeFolder(const std::string& linkPath)
{
    const std::size_t start = NameStart(linkPath);
    // A bare "CON5" gives "./.vspbusd"; "/CON5" leaves an empty folder part and gives "/.vspbusd".
    return (start == 0 ? std::string(".") : linkPath.substr(0, start - 1)) + "/.vspbusd";
}

std::string LineNoticeName(const std::string& linkPath)
{
    return PairEndName(linkPath) + ".line";
}

std::string PairControlSocket(const std::string& linkPath)
{
    return LineNoticeFolder(linkPath) + "/control.sock";
}

std::string PairEndName(const std::string& linkPath)
{
    return linkPath.substr(NameStart(linkPath));
}
