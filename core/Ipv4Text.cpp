#include "core/Ipv4Text.h"

#include <arpa/inet.h>

namespace netaddr {

bool ParseIpv4(std::string_view text, std::uint32_t* address)
{
    // inet_pton's AF_INET form is the strict one (inet_aton would take "127.1" or hex);
    // it needs a NUL-terminated copy, and an embedded NUL must not shorten the text.
    if (text.empty() || text.size() > 15 || text.find('\0') != std::string_view::npos) {
        return false;
    }
    const std::string copy(text);
    in_addr parsed{};
    if (inet_pton(AF_INET, copy.c_str(), &parsed) != 1) {
        return false;
    }
    *address = ntohl(parsed.s_addr);
    return true;
}

std::string FormatIpv4(std::uint32_t address)
{
    in_addr raw{};
    raw.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &raw, text, sizeof text);
    return text;
}

} // namespace netaddr
