/*
 * Reads a whole data file into memory within a size bound, and refuses anything that is not a
 * regular file. The path is examined before the open and the descriptor after it, since the name
 * may lead to another file by then. Small helpers turn a failure into both a message and a
 * FileRead result, so the reading code can return in one step.
 */
#include "core/RegularFile.h"

#include "core/ErrorText.h"
#include "core/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileRead Say(std::string* error, const std::string& path, FileRead result, const std::string& why)
{
    Fail(error, path + ": " + why);
    return result;
}

FileRead FromErrno(std::string* error, const std::string& path)
{
    // Saved first: building the message may change errno, and the result still depends on it.
    const int code = errno;
    Fail(error, ErrnoText(path, code));
    return code == ENOENT || code == ENOTDIR ? FileRead::Missing : FileRead::Failed;
}

} // namespace

FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                         std::string* error)
{
    bytes.clear();
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0) {
        return FromErrno(error, path);
    }
    if (!S_ISREG(st.st_mode)) {
        return Say(error, path, FileRead::NotRegular, "not a regular file");
    }
    // O_NONBLOCK: should a FIFO take the file's place between the two looks, the open
    // cannot wait for a writer.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.Valid()) {
        return FromErrno(error, path);
    }
    if (fstat(fd.Get(), &st) != 0) {
        return FromErrno(error, path);
    }
    if (!S_ISREG(st.st_mode)) {
        return Say(error, path, FileRead::NotRegular, "not a regular file");
    }
    const std::string bound = "larger than " + std::to_string(maxBytes) + " bytes";
    if (static_cast<std::size_t>(st.st_size) > maxBytes) {
        return Say(error, path, FileRead::TooLarge, bound);
    }
    char chunk[65536];
    for (;;) {
        // At least 1, as bytes holds at most maxBytes here, so a read of 0 means the end of the
        // file. With maxBytes 10 and 10 bytes held, room is 1: one more byte proves the file too
        // large.
        const std::size_t room = maxBytes + 1 - bytes.size();
        const ssize_t n = read(fd.Get(), chunk, std::min(sizeof chunk, room));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            bytes.clear();
            return FromErrno(error, path);
        }
        if (n == 0) {
            return FileRead::Read;
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
        if (bytes.size() > maxBytes) {
            bytes.clear();
            return Say(error, path, FileRead::TooLarge, bound);
        }
    }
}

bool MissingOrRegularFile(const std::string& path, std::string* error)
{
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0) {
        // ENOTDIR, which ReadRegularFile reports as Missing, counts as an error here.
        return errno == ENOENT ? true : FailErrno(error, path);
    }
    return S_ISREG(st.st_mode) ? true : Fail(error, path + ": not a regular file");
}
