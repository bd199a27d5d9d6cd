#include "tests/support/HeldPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Binds fd to port 0 of every address and returns the port got, -1 on failure. On every
// address: one bound to a single address would leave the port to a bind to port 0 on
// another one.
int BindAnyPort(int fd)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return -1;
    }
    return ntohs(addr.sin_port);
}

} // namespace

HeldTcpPort::HeldTcpPort() : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    const int on = 1;
    if (m_fd >= 0 && setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0) {
        m_port = BindAnyPort(m_fd);
    }
}

HeldTcpPort::~HeldTcpPort()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}

// No SO_REUSEADDR, not even after the bind: a bind to port 0 with it set could be given
// a UDP port that other sockets with it set hold.
HeldUdpPort::HeldUdpPort()
    : m_fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), m_port(BindAnyPort(m_fd))
{}

HeldUdpPort::~HeldUdpPort()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}
