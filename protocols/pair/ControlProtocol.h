#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// The control protocol between libvspdctl (and vsbsetup) and vspbusd: one request line
// per connection, one reply line back. Requests are "<verb> [name...]\n", each of a form
// below (verb and number of names), formatted and recognised only through it; replies are "ok
// [word...]\n" or "err <code> <message>\n" with a code of enum vspd_error. A bridge's "take <peer
// end>" keeps its connection open (HoldProtocol.h).
namespace vspd {

inline constexpr std::size_t MaxRequestLine = 256;
inline constexpr std::size_t MaxReplyLine = 16384;

// A line split at single spaces, without its newline.
[[nodiscard]] std::vector<std::string_view> SplitWords(std::string_view line);

// A request: its verb and how many names follow it.
struct RequestForm
{
    std::string_view verb;
    std::size_t names;
};

inline constexpr RequestForm PingRequest{"ping", 0};     // ok <daemon pid>
inline constexpr RequestForm ListRequest{"list", 0};     // ok <port> <peer> ... oldest first
inline constexpr RequestForm ExistsRequest{"exists", 1}; // ok when an end of that name exists
inline constexpr RequestForm CreateRequest{"create", 2}; // create <port> <peer>
inline constexpr RequestForm DeleteRequest{"delete", 1}; // delete <port>
inline constexpr RequestForm QuitRequest{"quit", 0};
inline constexpr RequestForm TakeRequestForm{"take", 1}; // take <peer end>, HoldProtocol.h

// The request line with its newline; names beyond the form's count are left out.
[[nodiscard]] std::string FormatRequest(const RequestForm& form,
                                        std::initializer_list<std::string_view> names = {});
// Whether words (SplitWords) are a request of that form: its verb, then its names.
[[nodiscard]] bool IsRequest(const RequestForm& form, const std::vector<std::string_view>& words);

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
