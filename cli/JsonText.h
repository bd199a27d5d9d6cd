#pragma once

#include <string>
#include <string_view>

// JSON text for what pelrinctl prints (RFC 8259).
namespace json {

// A string literal with its quotes; UTF-8 passes through, control characters, quotes
// and backslashes are escaped. Bytes that are not UTF-8 become U+FFFD, so the output is
// always valid JSON.
[[nodiscard]] std::string Quote(std::string_view utf8);

} // namespace json
