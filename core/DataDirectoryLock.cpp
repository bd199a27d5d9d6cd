#include "core/DataDirectoryLock.h"

#include "core/ErrorText.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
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

flock WholeFile(short type)
{
    flock range{};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    return range;
}

std::string LockPath(const std::string& dir)
{
    return dir + "/" + DataDirectoryLockName;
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
    const std::string path = LockPath(dir);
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
    flock range = WholeFile(F_WRLCK);
    if (fcntl(fd.Get(), F_OFD_SETLK, &range) != 0) {
        if (errno != EAGAIN && errno != EACCES) {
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

std::optional<DataDirectoryHolder> DataDirectoryLockHolder(const std::string& dir)
{
    const UniqueFd fd(open(LockPath(dir).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    flock range = WholeFile(F_WRLCK);
    if (!fd.Valid() || fcntl(fd.Get(), F_OFD_GETLK, &range) != 0 || range.l_type == F_UNLCK) {
        return std::nullopt;
    }
    return ReadHolder(fd.Get());
}
