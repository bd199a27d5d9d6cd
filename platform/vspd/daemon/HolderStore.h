#pragma once

#include "platform/vspd/daemon/DescriptorStore.h"

namespace vspd {

// The daemon's side of the pty holder (PtyHolder.h). Each daemon starts a holder of its
// own, a child linked to it by a socketpair, and takes back what a holder left by an
// earlier daemon kept (found on the holder's socket), which it then tells to go.
//
// The port links lead through the holder's descriptor of the pty folder, so they lead
// to the ptys across a crash of the daemon. The holder is our child so that its pid
// cannot be reused before the links stop naming it: a holder that dies stays a zombie
// until a new one holds every pair and the links name that one; only then is it reaped.
class HolderStore : public DescriptorStore
{
public:
    explicit HolderStore(const BusPaths& paths);
    ~HolderStore() override;
    HolderStore(const HolderStore&) = delete;
    HolderStore& operator=(const HolderStore&) = delete;

    [[nodiscard]] bool Valid() const { return m_link.Valid(); }

    void Put(const std::string& name, int fd) override;
    void Remove(const std::string& name) override;
    void Clear() override;
    // Every pair is in our holder and linked there: the earlier holder may go.
    void Ready() override;
    [[nodiscard]] int LossFd() const override { return m_link.Get(); }
    bool Renew(const std::function<void()>& handOver) override;
    [[nodiscard]] pid_t Keeper() const override { return m_holderPid; }
    [[nodiscard]] std::string FolderWay() const override;

private:
    void TakeFromEarlierHolder();
    [[nodiscard]] bool Start();
    [[nodiscard]] UniqueFd Listen() const;
    void Send(const std::string& message, int fd = -1);
    void EndHolder();

    BusPaths m_paths;
    UniqueFd m_link; // our end of the socketpair to our holder
    pid_t m_holderPid = 0;
    UniqueFd m_earlier; // a connection to a holder left by an earlier daemon
    pid_t m_earlierPid = 0;
};

} // namespace vspd
