#include "protocols/device/Ipv4Text.h"

#include <arpa/inet.h>

namespace netaddr {

sockaddr_in SocketAddress(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(port);
    return sa;
}

} // namespace netaddr
