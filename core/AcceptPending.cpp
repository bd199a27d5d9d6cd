/*
 * Repeats accept4 until it yields a connection or fails with something other than EINTR or
 * ECONNABORTED.
 */
#include "core/AcceptPending.h"

#include <cerrno>
#include <sys/socket.h>

int AcceptPending(int listener)
{
    for (;;) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0 || (errno != EINTR && errno != ECONNABORTED)) {
            return fd;
        }
    }
}
