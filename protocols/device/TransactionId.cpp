/*
 * Draws four random bytes from the kernel and repeats until they are non-zero, with
 * std::random_device filling in when getrandom gives no full value.
 */
#include "protocols/device/TransactionId.h"

#include <cerrno>
#include <random>
#include <sys/random.h>

namespace devproto {

std::uint32_t NewTransactionId()
{
    std::uint32_t id = 0;
    while (id == 0) {
        const ssize_t n = getrandom(&id, sizeof id, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n != static_cast<ssize_t>(sizeof id)) {
            id = std::random_device{}();
        }
    }
    return id;
}

} // namespace devproto
