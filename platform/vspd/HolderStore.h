#pragma once

#include "platform/vspd/DescriptorStore.h"

namespace vspd {

// The daemon's side of the pty holder (PtyHolder.h): connects to the holder of this port
// directory, starting one when none answers, and takes back what it kept.
class HolderStore : public DescriptorStore
{
public:
    explicit HolderStore(const BusPaths& paths);

    [[nodiscard]] bool Valid() const { return m_socket.Valid(); }

    void Put(const std::string& name, int fd) override;
    void Remove(const std::string& name) override;
    void Clear() override;
    [[nodiscard]] pid_t Keeper() const override { return m_holderPid; }

private:
    [[nodiscard]] bool Connect(const BusPaths& paths);
    [[nodiscard]] bool StartHolder(const BusPaths& paths);
    void FetchKept();
    void Send(const std::string& message, int fd = -1);

    UniqueFd m_socket;
    pid_t m_holderPid = 0;
};

} // namespace vspd
