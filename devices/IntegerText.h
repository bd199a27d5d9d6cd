#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The integer fields of the settings record and the decimal texts the dialog edits.
namespace fields {

// Leading white space is skipped, then an optional sign and the decimal digits up to
// the first other character are converted ("80abc" is 80); a text without such digits
// gives 0. A number beyond the 32-bit range gives the nearest end of the range, the
// way the C library's atoi of the original platform reports it.
[[nodiscard]] std::int32_t ParseInteger(std::string_view text);

// Decimal, "%d".
[[nodiscard]] std::string FormatInteger(std::int32_t value);

} // namespace fields
