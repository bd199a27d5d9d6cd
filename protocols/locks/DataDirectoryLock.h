#pragma once

#include "core/HolderLock.h"

#include <optional>
#include <string>
#include <sys/types.h>

// The lock a program holds on a data directory while it may rewrite the files there: an
// open-file-description write lock (F_OFD_SETLK) on "<dir>/.pelrin.lock", which holds the
// holder's pid and program name so that the one who is refused can be told who holds it.
// The kernel drops the lock with the holder's last descriptor, so a crashed holder never
// leaves a stale lock behind; the descriptor is close-on-exec, so a bridge started by the
// holder does not keep it. Looking at the lock (F_OFD_GETLK) takes nothing, so a command
// that only reads never stands in the way of a window that starts.
inline constexpr const char* DataDirectoryLockName = ".pelrin.lock";

struct DataDirectoryHolder
{
    pid_t pid = 0;       // 0 while the holder has not written it yet
    std::string program; // "pelrin", "pelrinctl"; empty when unknown
};

class DataDirectoryLock
{
public:
    // Busy: another process holds it and *holder says which.
    using Outcome = HolderLock::Outcome;

    // Takes the lock without waiting, creating the lock file when it is missing. program
    // is written into the file for a process that is refused later.
    Outcome Take(const std::string& dir, const std::string& program, DataDirectoryHolder* holder,
                 std::string* error = nullptr);

    [[nodiscard]] bool Held() const { return m_lock.Held(); }

private:
    HolderLock m_lock;
};

// Who holds the lock of dir now; none when nobody does or there is no lock file.
[[nodiscard]] std::optional<DataDirectoryHolder> DataDirectoryLockHolder(const std::string& dir);
