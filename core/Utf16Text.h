#pragma once

#include <string>
#include <string_view>

// UTF-16 texts (the driver's port names) to and from UTF-8. A unit that does not convert,
// such as a lone surrogate, becomes '?'.
namespace utf16 {

[[nodiscard]] std::string ToUtf8(std::u16string_view text);
[[nodiscard]] std::u16string FromUtf8(std::string_view utf8);

} // namespace utf16
