#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The control protocol between libvspdctl and vspbusd: one request line per
// connection, one reply line back. Requests are "<verb> [name...]\n" with the verbs
// ping, create, delete, exists, list and quit; replies are "ok [word...]\n" or
// "err <code> <message>\n" with a code of enum vspd_error. A bridge's "take <peer end>"
// keeps its connection open (HoldProtocol.h).
namespace vspd {

inline constexpr std::size_t MaxRequestLine = 256;
inline constexpr std::size_t MaxReplyLine = 16384;

// A line split at single spaces, without its newline.
[[nodiscard]] std::vector<std::string_view> SplitWords(std::string_view line);

[[nodiscard]] std::string OkReply(const std::vector<std::string>& words = {});
[[nodiscard]] std::string ErrorReply(std::uint32_t code, std::string_view message);

// A parsed reply line: code 0 with the words of "ok", or the error's code and message.
struct ControlReply
{
    std::uint32_t code = 0;
    std::vector<std::string> words;
    std::string message;
};

// False when the line is neither form.
[[nodiscard]] bool ParseReply(std::string_view line, ControlReply& reply);

} // namespace vspd
