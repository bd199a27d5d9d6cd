/*
 * Accepts a name of 3 to kMaxPortName characters, all ASCII letters or digits; a slash, dot or
 * space fails whatever the locale.
 */
#include "platform/vspd/PortName.h"

namespace vspd {

bool IsValidPortName(std::string_view name)
{
    if (name.size() < 3 || name.size() > kMaxPortName) {
        return false;
    }
    for (const char c : name) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) {
            return false;
        }
    }
    return true;
}

} // namespace vspd
