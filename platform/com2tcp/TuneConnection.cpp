#include "platform/com2tcp/TuneConnection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

constexpr int KeepIdleSeconds = 10;
constexpr int KeepIntervalSeconds = 2;
constexpr int KeepProbes = 3;

void Set(int fd, int level, int name, int value)
{
    // Best effort: a socket that refuses one of these still carries the data.
    (void)setsockopt(fd, level, name, &value, sizeof value);
}

} // namespace

void TuneConnection(int fd)
{
    Set(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    Set(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    Set(fd, IPPROTO_TCP, TCP_KEEPIDLE, KeepIdleSeconds);
    Set(fd, IPPROTO_TCP, TCP_KEEPINTVL, KeepIntervalSeconds);
    Set(fd, IPPROTO_TCP, TCP_KEEPCNT, KeepProbes);
}
