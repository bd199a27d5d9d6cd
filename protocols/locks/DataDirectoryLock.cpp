/*
 * Takes or looks at the lock file of a data directory and turns its line into a pid and a program
 * name. Take writes the calling process's own pid with the program name through HolderLock. When
 * the lock is busy, the line found there goes through ParseHolder, the same way
 * DataDirectoryLockHolder reads it.
 */
#include "protocols/locks/DataDirectoryLock.h"

#include <charconv>
#include <unistd.h>

namespace {

std::string LockPath(const std::string& dir)
{
    return dir + "/" + DataDirectoryLockName;
}

// "<pid> <program>", as Take writes it; anything else names nobody.
DataDirectoryHolder ParseHolder(const std::string& line)
{
    DataDirectoryHolder holder;
    const char* end = line.data() + line.size();
    long pid = 0;
    const auto [rest, status] = std::from_chars(line.data(), end, pid);
    // "4321 pelrin" gives 4321 and "pelrin"; without the space after the number, the pid is
    // dropped too.
    if (status != std::errc() || pid <= 0 || rest == end || *rest != ' ') {
        return holder;
    }
    holder.pid = static_cast<pid_t>(pid);
    holder.program.assign(rest + 1, end);
    return holder;
}

} // namespace

DataDirectoryLock::Outcome DataDirectoryLock::Take(const std::string& dir,
                                                   const std::string& program,
                                                   DataDirectoryHolder* holder, std::string* error)
{
    std::string heldLine;
    const Outcome outcome = m_lock.Take(LockPath(dir), 0644,
                                        std::to_string(getpid()) + " " + program, &heldLine, error);
    // For other outcomes *holder stays as the caller left it.
    if (outcome == Outcome::Busy && holder) {
        *holder = ParseHolder(heldLine);
    }
    return outcome;
}

std::optional<DataDirectoryHolder> DataDirectoryLockHolder(const std::string& dir)
{
    const std::optional<std::string> line = HolderLine(LockPath(dir));
    if (!line) {
        return std::nullopt;
    }
    return ParseHolder(*line);
}
