#pragma once

#include "core/UniqueFd.h"
#include "platform/vspd/common/BusPaths.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>

namespace vspd {

// Keeps copies of the pairs' pty descriptors outside the daemon, so that the ptys, and
// with them every application's open port, outlive a crash of the daemon; the next
// daemon takes them back. Under systemd that is the service's file-descriptor store
// (sd_pid_notify_with_fds(3)); elsewhere a small holder process of our own.
//
// Each descriptor has a name ("COM5.m" for the master of the COM5 end, "COM5.s" for
// the slave the daemon holds, which keeps the master from reading a hangup).
class DescriptorStore
{
public:
    virtual ~DescriptorStore() = default;

    // What the store kept from the daemon before this one, by name; once.
    [[nodiscard]] std::map<std::string, UniqueFd> TakeKept() { return std::move(m_kept); }

    // Keeps a copy of fd under name, replacing one of that name.
    virtual void Put(const std::string& name, int fd) = 0;
    virtual void Remove(const std::string& name) = 0;
    // A clean stop: nothing is kept, the ptys end with this daemon.
    virtual void Clear() = 0;
    // The daemon serves requests now.
    virtual void Ready() {}

    // The pty folder (BusPaths::ptyFolder) through the keeper's own descriptor of it,
    // /proc/<pid>/fd/<n>, for the port links; empty when the keeper has none.
    [[nodiscard]] virtual std::string FolderWay() const { return {}; }

    // Whether what TakeKept handed back is still kept here (systemd's store) or must be
    // put again (a new holder keeps nothing yet).
    [[nodiscard]] virtual bool KeepsTaken() const { return false; }

    // For the daemon's loop: readable when the keeper may be lost; -1 when none can be.
    [[nodiscard]] virtual int LossFd() const { return -1; }
    // Called when LossFd is readable. When the keeper is gone a new one is started,
    // handOver puts every descriptor in it again, and true is returned.
    virtual bool Renew(const std::function<void()>& /*handOver*/) { return false; }

    // The process that holds the kept descriptors: its copies of the slaves are no
    // application's.
    [[nodiscard]] virtual pid_t Keeper() const = 0;

protected:
    std::map<std::string, UniqueFd> m_kept;
};

// The systemd store when the daemon runs as a service that has one (NOTIFY_SOCKET),
// else the holder of this port directory, started when there is none yet. Null when
// neither can be had: the pairs then end with the daemon (logged).
[[nodiscard]] std::unique_ptr<DescriptorStore> OpenDescriptorStore(const BusPaths& paths);

// How many descriptors systemd passed to this process (LISTEN_FDS for our pid), so
// that the start-up cleanup of inherited descriptors leaves them alone.
[[nodiscard]] int PassedDescriptorCount();

} // namespace vspd
