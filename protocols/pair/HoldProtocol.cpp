/*
 * Writes and reads the messages by which a pair end is handed to a bridge and given back. The
 * request and the answer line are built on the control protocol's forms and replies, while the
 * "back" message has its own header followed by raw bytes. The order of the two directions
 * differs: a hand-over counts toward the bridge first, a "back" toward the application first.
 */
#include "protocols/pair/HoldProtocol.h"

#include "protocols/pair/ControlProtocol.h"

#include <charconv>

namespace vspd {
namespace {

bool ReadCount(std::string_view text, std::size_t& count)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    // The whole text must be digits: "12x" stops early, and a sign or a count too large for size_t
    // is an error.
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

} // namespace

std::string TakeRequest(std::string_view peerEnd)
{
    return FormatRequest(TakeRequestForm, {peerEnd});
}

bool ParseTake(const std::vector<std::string_view>& words, std::string_view& peerEnd)
{
    if (!IsRequest(TakeRequestForm, words)) {
        return false;
    }
    // The name is a view into the request line, valid only as long as that line.
    peerEnd = words[1];
    return true;
}

std::string HandOverLine(std::size_t towardBridge, std::size_t towardApplication)
{
    return OkReply({std::to_string(towardBridge), std::to_string(towardApplication)});
}

bool ParseHandOver(std::string_view line, HandOverAnswer& answer)
{
    answer = HandOverAnswer{};
    ControlReply reply;
    if (!ParseReply(line, reply)) {
        return false;
    }
    if (reply.code != 0) {
        answer.code = reply.code;
        answer.message = std::move(reply.message);
        return true;
    }
    // An "ok" with any other number of words, such as a bare one, is no hand-over.
    return reply.words.size() == 2 && ReadCount(reply.words[0], answer.towardBridge) &&
           ReadCount(reply.words[1], answer.towardApplication);
}

std::string BackMessage(std::string_view towardApplication, std::string_view towardBridge)
{
    std::string message = "back " + std::to_string(towardApplication.size()) + " " +
                          std::to_string(towardBridge.size()) + "\n";
    message += towardApplication;
    message += towardBridge;
    return message;
}

bool ParseBack(std::string_view message, GivenBack& given)
{
    const auto newline = message.find('\n');
    if (newline == std::string_view::npos || !message.starts_with("back ")) {
        return false;
    }
    const std::string_view counts = message.substr(5, newline - 5);
    const auto space = counts.find(' ');
    std::size_t first = 0;
    std::size_t second = 0;
    // Both limits are checked before the sum, so it cannot overflow. In "back 2 1\nabx" the
    // newline is at 8 and the size is 12, leaving 3 bytes for 2 + 1: "ab" for the application, "x"
    // for the bridge.
    if (space == std::string_view::npos || !ReadCount(counts.substr(0, space), first) ||
        !ReadCount(counts.substr(space + 1), second) || first > MaxGivenBack ||
        second > MaxGivenBack || message.size() - newline - 1 != first + second) {
        return false;
    }
    given.towardApplication = message.substr(newline + 1, first);
    given.towardBridge = message.substr(newline + 1 + first);
    return true;
}

} // namespace vspd
