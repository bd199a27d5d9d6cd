#include "core/RegularFile.h"

#include "core/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Fail(std::string* error, const std::string& path, const std::string& why)
{
    if (error) {
        *error = path + ": " + why;
    }
    return false;
}

} // namespace

bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                     std::string* error)
{
    bytes.clear();
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.Valid()) {
        return Fail(error, path, std::strerror(errno));
    }
    struct stat st
    {
    };
    if (fstat(fd.Get(), &st) != 0) {
        return Fail(error, path, std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return Fail(error, path, "not a regular file");
    }
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(fd.Get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Fail(error, path, std::strerror(errno));
        }
        if (n == 0) {
            return true;
        }
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            bytes.clear();
            return Fail(error, path, "larger than " + std::to_string(maxBytes) + " bytes");
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

bool MissingOrRegularFile(const std::string& path, std::string* error)
{
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? true : Fail(error, path, std::strerror(errno));
    }
    return S_ISREG(st.st_mode) ? true : Fail(error, path, "not a regular file");
}
