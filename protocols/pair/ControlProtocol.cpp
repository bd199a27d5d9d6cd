/*
 * Builds and parses the one-line messages of the control connection. FormatRequest and IsRequest
 * work from the same RequestForm, so both sides agree on verb and name count. OkReply and
 * ErrorReply produce the lines that ParseReply takes apart again, using SplitWords for the words
 * after "ok".
 */
#include "protocols/pair/ControlProtocol.h"

#include <charconv>

namespace vspd {

// The words are views into line, so its storage must outlive them. Empty words from leading or
// repeated spaces are dropped.
std::vector<std::string_view> SplitWords(std::string_view line)
{
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const auto space = line.find(' ');
        const std::string_view word = line.substr(0, space);
        if (!word.empty()) {
            words.push_back(word);
        }
        if (space == std::string_view::npos) {
            break;
        }
        line.remove_prefix(space + 1);
    }
    return words;
}

std::string FormatRequest(const RequestForm& form, std::initializer_list<std::string_view> names)
{
    std::string line(form.verb);
    std::size_t count = 0;
    for (const auto name : names) {
        // Too many names are cut off here, but too few are not noticed: the line comes out short
        // and IsRequest refuses it.
        if (count++ == form.names) {
            break;
        }
        line += ' ';
        line += name;
    }
    line += '\n';
    return line;
}

bool IsRequest(const RequestForm& form, const std::vector<std::string_view>& words)
{
    return words.size() == form.names + 1 && words[0] == form.verb;
}

std::string OkReply(const std::vector<std::string>& words)
{
    std::string line = "ok";
    for (const auto& word : words) {
        line += ' ';
        line += word;
    }
    line += '\n';
    return line;
}

std::string ErrorReply(std::uint32_t code, std::string_view message)
{
    std::string line = "err " + std::to_string(code) + " ";
    // The message travels on one line.
    for (const char c : message) {
        line += (c == '\n' || c == '\r') ? ' ' : c;
    }
    line += '\n';
    return line;
}

bool ParseReply(std::string_view line, ControlReply& reply)
{
    reply = ControlReply{};
    // The newline marks a complete reply, so a line cut off in transit is refused.
    if (line.empty() || line.back() != '\n') {
        return false;
    }
    line.remove_suffix(1);
    if (line == "ok" || line.starts_with("ok ")) {
        for (const auto word : SplitWords(line.substr(2))) {
            reply.words.emplace_back(word);
        }
        return true;
    }
    if (!line.starts_with("err ")) {
        return false;
    }
    line.remove_prefix(4);
    const auto space = line.find(' ');
    const std::string_view number = line.substr(0, space);
    const auto [end, ec] =
        std::from_chars(number.data(), number.data() + number.size(), reply.code);
    // The code must be a number up to the next space or the line's end, so "err 12x" fails. Zero
    // is refused because code 0 in a ControlReply means "ok". "err 5" without a message is
    // accepted.
    if (ec != std::errc() || end != number.data() + number.size() || reply.code == 0) {
        return false;
    }
    if (space != std::string_view::npos) {
        reply.message = std::string(line.substr(space + 1));
    }
    return true;
}

} // namespace vspd
