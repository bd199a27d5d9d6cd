#include "core/AtomicFile.h"

#include "core/ErrorText.h"
#include "core/LinkTarget.h"
#include "core/RegularFile.h"

#include <cerrno>
#include <cstring>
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

bool WriteAtomically(const std::string& path, std::string_view bytes, bool ownerOnly, bool durable,
                     bool throughLink, std::string* error)
{
    // Through a link the file it names is replaced, in its own directory, and the link
    // stays a link.
    std::string target = path;
    if (throughLink && !FinalTarget(path, &target, error)) {
        return false;
    }
    std::string temp = target + TemporarySuffix;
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
    // Renamed while still open: a temporary that no process holds open is one whose save
    // was killed, and the start-up clean-up may remove it.
    if ((durable && fsync(fd) != 0) || rename(temp.c_str(), target.c_str()) != 0) {
        const int saved = errno;
        close(fd);
        unlink(temp.c_str());
        errno = saved;
        return FailErrno(error, path);
    }
    // The new file is in place: what close says can no longer change that.
    close(fd);
    return true;
}

} // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error)
{
    return WriteAtomically(path, bytes, false, true, true, error);
}

bool WriteRuntimeFileAtomically(const std::string& path, std::string_view bytes, std::string* error)
{
    return WriteAtomically(path, bytes, false, false, true, error);
}

bool WritePrivateFileAtomically(const std::string& path, std::string_view bytes, std::string* error)
{
    return WriteAtomically(path, bytes, true, true, true, error);
}

bool ReplacePrivateFileAtomically(const std::string& path, std::string_view bytes,
                                  std::string* error)
{
    return WriteAtomically(path, bytes, true, true, false, error);
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* error)
{
    return ReadRegularFile(path, WholeFileMaxBytes, bytes, error) == FileRead::Read;
}
