#pragma once

#include "core/UniqueFd.h"

#include <optional>
#include <string>
#include <sys/types.h>

// A lock file that names its holder: an open-file-description write lock (F_OFD_SETLK) on
// the whole file, which the kernel drops with the holder's last descriptor however the
// holder ends, and one short line in the file that says who holds it. Looking at a lock
// (HolderLine) tests it with F_OFD_GETLK and takes nothing, so it never stands in the way
// of a holder that starts. The descriptor is close-on-exec: children do not keep the lock.
class HolderLock
{
public:
    enum class Outcome
    {
        Taken,
        Busy,   // another holder has it: *heldLine is its line (empty before it wrote one)
        Failed, // the file cannot be opened, is no regular file, or cannot be locked: *error
    };

    // Opens path (never through a link; created with mode when missing), takes the lock
    // without waiting and writes line into the file for whoever is refused later.
    Outcome Take(const std::string& path, mode_t mode, const std::string& line,
                 std::string* heldLine, std::string* error);

    [[nodiscard]] bool Held() const { return m_fd.Valid(); }

private:
    UniqueFd m_fd;
};

// The holder's line of the lock at path (without its newline); none when nobody holds the
// lock or there is no such file.
[[nodiscard]] std::optional<std::string> HolderLine(const std::string& path);
