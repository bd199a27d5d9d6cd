#include "core/AtomicFile.h"

#include "core/ErrorText.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t CurrentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

constexpr char TemporarySuffix[] = ".XXXXXX";

bool WriteAtomically(const std::string& path, std::string_view bytes, bool ownerOnly, bool durable,
                     std::string* error)
{
    std::string temp = path + TemporarySuffix;
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return FailErrno(error, path);
    }
    // mkostemp creates the file 0600; data files are ordinary user files.
    if (!ownerOnly) {
        fchmod(fd, 0666 & ~CurrentUmask());
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int saved = errno;
            close(fd);
            unlink(temp.c_str());
            errno = saved;
            return FailErrno(error, path);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if ((durable && fsync(fd) != 0) || close(fd) != 0) {
        const int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return FailErrno(error, path);
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return FailErrno(error, path);
    }
    return true;
}

} // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error)
{
    return WriteAtomically(path, bytes, false, true, error);
}

bool WriteRuntimeFileAtomically(const std::string& path, std::string_view bytes, std::string* error)
{
    return WriteAtomically(path, bytes, false, false, error);
}

bool WritePrivateFileAtomically(const std::string& path, std::string_view bytes, std::string* error)
{
    return WriteAtomically(path, bytes, true, true, error);
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return FailErrno(error, path);
    }
    bytes.clear();
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int saved = errno;
            close(fd);
            errno = saved;
            return FailErrno(error, path);
        }
        if (n == 0) {
            break;
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

std::size_t RemoveStaleTemporaries(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
    const std::size_t nameLength = prefix.size() + sizeof TemporarySuffix - 2;
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return 0;
    }
    std::size_t removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() != nameLength || !name.starts_with(prefix)) {
            continue;
        }
        struct stat st
        {
        };
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            unlinkat(dirfd(dir), entry->d_name, 0) == 0) {
            ++removed;
        }
    }
    closedir(dir);
    return removed;
}
