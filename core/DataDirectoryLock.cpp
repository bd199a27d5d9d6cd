#include "core/DataDirectoryLock.h"

#include "core/ErrorText.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace {

// "<pid> <program>\n", as Take writes it; far more than that is not a lock file of ours.
constexpr std::size_t HolderTextMaxBytes = 256;

DataDirectoryHolder ReadHolder(int fd)
{
    char text[HolderTextMaxBytes];
    const ssize_t size = pread(fd, text, sizeof text, 0);
    DataDirectoryHolder holder;
    if (size <= 0) {
        return holder;
    }
    const char* end = text + size;
    long pid = 0;
    const auto [rest, status] = std::from_chars(text, end, pid);
    if (status != std::errc() || pid <= 0 || rest == end || *rest != ' ') {
        return holder;
    }
    holder.pid = static_cast<pid_t>(pid);
    const char* name = rest + 1;
    const char* nameEnd = name;
    while (nameEnd != end && *nameEnd != '\n') {
        ++nameEnd;
    }
    holder.program.assign(name, nameEnd);
    return holder;
}

bool WriteHolder(int fd, const std::string& program, std::string* error)
{
    const std::string text = std::to_string(getpid()) + " " + program + "\n";
    if (ftruncate(fd, 0) != 0) {
        return FailErrno(error, "writing the lock file");
    }
    if (pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        return FailErrno(error, "writing the lock file");
    }
    return true;
}

} // namespace

DataDirectoryLock::Outcome DataDirectoryLock::Take(const std::string& dir,
                                                   const std::string& program,
                                                   DataDirectoryHolder* holder, std::string* error)
{
    const std::string path = dir + "/" + DataDirectoryLockName;
    // Never through a link or into anything but a plain file: the holder rewrites it.
    UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!fd.Valid()) {
        FailErrno(error, path);
        return Outcome::Failed;
    }
    struct stat status
    {
    };
    if (fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        Fail(error, path + ": not a regular file");
        return Outcome::Failed;
    }
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            FailErrno(error, path);
            return Outcome::Failed;
        }
        if (holder) {
            *holder = ReadHolder(fd.Get());
        }
        return Outcome::Busy;
    }
    if (!WriteHolder(fd.Get(), program, error)) {
        return Outcome::Failed;
    }
    m_fd = std::move(fd);
    return Outcome::Taken;
}
