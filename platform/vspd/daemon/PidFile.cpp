/*
 * Claims a path for one process by an exclusive flock and leaves that process's number in the
 * file. Acquire opens, locks and writes, in that order, and keeps the descriptor, since closing it
 * would drop the lock. Release, also run by the destructor, undoes this; Read needs no lock, so
 * other processes can ask who holds the file.
 */
#include "platform/vspd/daemon/PidFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vspd {

PidFile::~PidFile()
{
    Release();
}

PidFile::Result PidFile::Acquire(const std::string& path, std::string* error)
{
    // No O_TRUNC: the file may belong to a running daemon, whose pid must survive a failed attempt
    // here.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error) {
            *error = path + ": " + std::strerror(errno);
        }
        return Result::Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        if (error) {
            *error = held ? "another vspbusd serves this port directory (pid " +
                                std::to_string(Read(path)) + ")"
                          : path + ": " + std::strerror(errno);
        }
        close(fd);
        return held ? Result::HeldByOther : Result::Failed;
    }
    const std::string text = std::to_string(getpid()) + "\n";
    // Emptied only under the lock, so a longer old pid leaves no digits behind the new one.
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        if (error) {
            *error = path + ": " + std::strerror(errno);
        }
        close(fd);
        return Result::Failed;
    }
    m_fd = fd;
    m_path = path;
    return Result::Acquired;
}

void PidFile::Release()
{
    if (m_fd >= 0) {
        unlink(m_path.c_str()); // while still locked, so no other daemon's file is removed
        close(m_fd);
        m_fd = -1;
    }
}

pid_t PidFile::Read(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return 0;
    }
    // One byte stays zero to end the text for strtol, which stops at the newline: "4321\n" gives
    // 4321, and text without a number gives 0.
    char buffer[32] = {};
    const ssize_t n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (n <= 0) {
        return 0;
    }
    const long pid = std::strtol(buffer, nullptr, 10);
    return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

} // namespace vspd
