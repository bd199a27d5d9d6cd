/*
 * Implements a lock file in which the lock itself decides who holds it and the text only names the
 * holder. Take opens the file, checks its type, locks it and only then writes, so a refused caller
 * never overwrites the holder's line. The lock lasts as long as the descriptor kept in m_fd.
 */
#include "core/HolderLock.h"

#include "core/ErrorText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A holder's line is short; the rest of a longer file is not read.
constexpr std::size_t HolderLineMaxBytes = 256;

flock WholeFile()
{
    // l_start and l_len stay 0, which covers the file from its start to its end, however it grows.
    flock range{};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    return range;
}

std::string ReadLine(int fd)
{
    char text[HolderLineMaxBytes];
    const ssize_t size = pread(fd, text, sizeof text, 0);
    if (size <= 0) {
        return {};
    }
    const std::string_view all(text, static_cast<std::size_t>(size));
    return std::string(all.substr(0, all.find('\n')));
}

bool WriteLine(int fd, const std::string& line)
{
    const std::string text = line + "\n";
    // Truncating first keeps the tail of a longer earlier line from surviving behind a shorter
    // one.
    return ftruncate(fd, 0) == 0 &&
           pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

// O_NONBLOCK keeps open from hanging on a FIFO at that path, before Take can check the file type.
constexpr int OpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

} // namespace

HolderLock::Outcome HolderLock::Take(const std::string& path, mode_t mode, const std::string& line,
                                     std::string* heldLine, std::string* error)
{
    UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | OpenFlags, mode));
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
    flock range = WholeFile();
    if (fcntl(fd.Get(), F_OFD_SETLK, &range) != 0) {
        // Either of these errors means a conflicting lock; anything else is a real failure.
        if (errno != EAGAIN && errno != EACCES) {
            FailErrno(error, path);
            return Outcome::Failed;
        }
        if (heldLine) {
            *heldLine = ReadLine(fd.Get());
        }
        return Outcome::Busy;
    }
    if (!WriteLine(fd.Get(), line)) {
        FailErrno(error, "writing " + path);
        // Returning closes the local descriptor, which releases the lock just taken.
        return Outcome::Failed;
    }
    m_fd = std::move(fd);
    return Outcome::Taken;
}

std::optional<std::string> HolderLine(const std::string& path)
{
    const UniqueFd fd(open(path.c_str(), O_RDONLY | OpenFlags));
    flock range = WholeFile();
    // F_OFD_GETLK sets l_type to F_UNLCK when the lock could have been placed, meaning that nobody
    // holds it.
    if (!fd.Valid() || fcntl(fd.Get(), F_OFD_GETLK, &range) != 0 || range.l_type == F_UNLCK) {
        return std::nullopt;
    }
    return ReadLine(fd.Get());
}
