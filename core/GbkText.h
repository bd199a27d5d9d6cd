#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Texts in records and files are GBK byte strings; the user interface speaks UTF-8.
// These convert at that boundary. Bytes that do not convert become '?', so a damaged
// record still shows something instead of failing the whole view.
namespace gbk {

[[nodiscard]] std::string ToUtf8(std::string_view gbkBytes);
[[nodiscard]] std::string FromUtf8(std::string_view utf8);

// Whether every character of a UTF-8 text has a GBK form (what GBK lacks would come back
// from the round trip as '?').
[[nodiscard]] bool FitsGbk(std::string_view utf8);

// The longest prefix of a GBK text that fits in maxBytes without splitting a
// double-byte character.
[[nodiscard]] std::string_view FitPrefix(std::string_view gbkBytes, std::size_t maxBytes);

// A fixed-width record field read up to its NUL or its width, whichever comes first.
[[nodiscard]] std::string_view FieldText(const char* field, std::size_t width);

} // namespace gbk
