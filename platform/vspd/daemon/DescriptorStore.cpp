/*
 * Picks where the pty descriptors are kept, trying systemd's store before a holder process.
 */
#include "platform/vspd/daemon/DescriptorStore.h"

#include "platform/vspd/daemon/HolderStore.h"
#include "platform/vspd/daemon/SystemdStore.h"

#include <cstdlib>

namespace vspd {

std::unique_ptr<DescriptorStore> OpenDescriptorStore(const BusPaths& paths)
{
    if (const char* notify = std::getenv("NOTIFY_SOCKET"); notify && *notify) {
        auto store = std::make_unique<SystemdStore>(notify);
        if (store->Valid()) {
            return store;
        }
    }
    // Built only now, since the constructor itself contacts an earlier holder and forks a new one.
    auto holder = std::make_unique<HolderStore>(paths);
    return holder->Valid() ? std::move(holder) : nullptr;
}

} // namespace vspd
