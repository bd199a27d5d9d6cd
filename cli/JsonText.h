#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// JSON text for what pelrinctl prints (RFC 8259).
namespace json {

// A string literal with its quotes; UTF-8 passes through, control characters, quotes
// and backslashes are escaped. Bytes that are not UTF-8 become U+FFFD, so the output is
// always valid JSON.
[[nodiscard]] std::string Quote(std::string_view utf8);

// The length of the well-formed UTF-8 sequence at the start of text (1 to 4 bytes; no
// overlong form, surrogate or code point above U+10FFFF), or 0 for none.
[[nodiscard]] std::size_t Utf8SequenceLength(std::string_view text);

} // namespace json
