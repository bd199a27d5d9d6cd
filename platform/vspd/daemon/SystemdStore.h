#pragma once

#include "platform/vspd/daemon/DescriptorStore.h"

#include <set>
#include <string_view>
#include <sys/un.h>
#include <unistd.h>

namespace vspd {

// systemd's file-descriptor store, spoken over the notify socket as sd_notify(3)
// describes: "FDSTORE=1" with FDNAME= and the descriptor attached keeps one,
// "FDSTOREREMOVE=1" drops it; the kept ones come back at the next start as descriptors
// 3... with LISTEN_FDS, LISTEN_PID and LISTEN_FDNAMES. The unit needs
// FileDescriptorStoreMax= (four per pair) and NotifyAccess=main (Type=notify).
class SystemdStore : public DescriptorStore
{
public:
    // notifySocket: NOTIFY_SOCKET's value (a path, or "@name" in the abstract namespace).
    explicit SystemdStore(const std::string& notifySocket);

    [[nodiscard]] bool Valid() const { return m_socket.Valid(); }

    void Put(const std::string& name, int fd) override;
    void Remove(const std::string& name) override;
    void Clear() override;
    void Ready() override;
    [[nodiscard]] bool KeepsTaken() const override { return true; }
    // The service manager, our parent.
    [[nodiscard]] pid_t Keeper() const override { return getppid(); }

private:
    bool Notify(std::string_view message, int fd = -1);

    UniqueFd m_socket;
    sockaddr_un m_address{};
    socklen_t m_addressLength = 0;
    std::set<std::string> m_names; // what we keep there
};

} // namespace vspd
