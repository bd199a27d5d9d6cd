/*
 * Converts between 32-bit integers and decimal text, clamping on the way in rather than failing.
 */
#include "devices/IntegerText.h"

#include <limits>

namespace fields {

std::int32_t ParseInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate the magnitude in 64 bits and stop growing it once it is out of range.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Once past the limit the value stops growing, but the remaining digits are still
        // consumed. The last step starts from at most 2147483648, so the result stays far inside
        // 64 bits.
        if (magnitude <= limit) {
            magnitude = magnitude * 10 + (text[i] - '0');
        }
    }
    if (negative) {
        // The limit is 2147483648, which negated is exactly the 32-bit minimum, so that value and
        // all beyond it share this branch.
        return magnitude >= limit ? std::numeric_limits<std::int32_t>::min()
                                  : static_cast<std::int32_t>(-magnitude);
    }
    return magnitude >= limit ? std::numeric_limits<std::int32_t>::max()
                              : static_cast<std::int32_t>(magnitude);
}

std::string FormatInteger(std::int32_t value)
{
    return std::to_string(value);
}

} // namespace fields
