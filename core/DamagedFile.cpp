/*
 * Puts a damaged data file aside under a time-stamped name next to the file that path finally
 * leads to. KeepDamagedCopy writes the bytes the caller has already read to a new file, unless an
 * earlier copy holds the same ones; MoveDamagedFile renames the file without reading it. Both take
 * the stem from DamagedStem and try numbered names until one is free, so neither replaces a file
 * kept before.
 */
#include "core/DamagedFile.h"

#include "core/ErrorText.h"
#include "core/LinkTarget.h"
#include "core/RegularFile.h"
#include "core/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* DamagedMark = ".damaged-";
// Beyond this many files kept in the same second something else is wrong.
constexpr int MaxSameSecond = 100;

std::string DamagedStem(const std::string& target)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return target + DamagedMark + stamp;
}

std::string Numbered(const std::string& stem, int n)
{
    // The first try has no number: n = 1 gives the stem itself, n = 2 gives the stem with "-2".
    return n == 1 ? stem : stem + "-" + std::to_string(n);
}

// An earlier copy of exactly these bytes beside target, or "".
std::string EarlierCopy(const std::string& target, std::string_view bytes)
{
    const std::string directory = DirectoryOf(target);
    const std::string prefix = BaseNameOf(target) + DamagedMark;
    DIR* dir = opendir(directory.c_str());
    // A directory that cannot be listed counts as holding no earlier copy, so the caller goes on
    // to write a new one.
    if (!dir) {
        return {};
    }
    std::string found;
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) {
            continue;
        }
        const std::string candidate = directory + "/" + entry->d_name;
        std::string kept;
        // Passing the wanted length as the limit keeps longer candidates from being read in full;
        // the comparison then rejects shorter or different ones.
        if (ReadRegularFile(candidate, bytes.size(), kept) == FileRead::Read && kept == bytes) {
            found = candidate;
            break;
        }
    }
    closedir(dir);
    return found;
}

bool WriteAll(int fd, std::string_view bytes)
{
    // write() may take only part of the bytes, so the loop drops what was written and goes on with
    // the rest; an interrupted call is repeated.
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // Success is reported only after fsync, since the caller relies on the copy once the original
    // gets overwritten.
    return fsync(fd) == 0;
}

// rename() that never replaces an existing name; where the file system cannot promise
// that, the name is looked at first.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // These two errors mean that the kernel or the file system lacks RENAME_NOREPLACE. Others,
    // EEXIST among them, go back to the caller in errno.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    struct stat st
    {
    };
    // lstat also finds a symbolic link that points nowhere, which counts as a taken name.
    if (lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

bool KeepDamagedCopy(const std::string& path, std::string_view bytes, std::string* keptPath,
                     std::string* error)
{
    std::string target;
    if (!FinalTarget(path, &target, error)) {
        return false;
    }
    if (std::string earlier = EarlierCopy(target, bytes); !earlier.empty()) {
        *keptPath = std::move(earlier);
        return true;
    }
    const std::string stem = DamagedStem(target);
    for (int n = 1; n <= MaxSameSecond; ++n) {
        const std::string name = Numbered(stem, n);
        // O_EXCL makes open fail with EEXIST on a taken name, which moves the loop to the next
        // number; other errors end it.
        UniqueFd fd(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (!fd.Valid()) {
            if (errno == EEXIST) {
                continue;
            }
            return FailErrno(error, name);
        }
        if (!WriteAll(fd.Get(), bytes)) {
            // unlink may change errno, and the message must give the reason the write failed.
            const int saved = errno;
            unlink(name.c_str());
            errno = saved;
            return FailErrno(error, name);
        }
        *keptPath = name;
        return true;
    }
    // Reached only when all the numbered names were taken; errno is set so that the message says
    // so.
    errno = EEXIST;
    return FailErrno(error, stem);
}

bool MoveDamagedFile(const std::string& path, std::string* keptPath, std::string* error)
{
    std::string target;
    if (!FinalTarget(path, &target, error)) {
        return false;
    }
    const std::string stem = DamagedStem(target);
    for (int n = 1; n <= MaxSameSecond; ++n) {
        const std::string name = Numbered(stem, n);
        if (!RenameNoReplace(target, name)) {
            if (errno == EEXIST) {
                continue;
            }
            return FailErrno(error, name);
        }
        *keptPath = name;
        return true;
    }
    errno = EEXIST;
    return FailErrno(error, stem);
}
