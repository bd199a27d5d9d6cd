#include "vports/BridgeLogFile.h"

#include "core/AtomicFile.h"
#include "core/ErrorText.h"
#include "core/UniqueFd.h"
#include "platform/vspd/vspdport.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string StateHome()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative or empty value counts as not set, so the path does not depend on the current
    // directory.
    if (state && state[0] == '/') {
        return state;
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        return std::string(home) + "/.local/state";
    }
    return {};
}

// mkdir -p, the new folders for the user alone.
bool MakeDirectories(const std::string& path)
{
    // The search starts at 1 to pass over the leading slash: /a/b makes /a, then the last round
    // with npos makes /a/b.
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (at == std::string::npos) {
            return true;
        }
    }
}

std::string Stamp(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    // n leaves out the closing null; a four-digit year gives 20 characters.
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S ", &local);
    return std::string(text, n);
}

} // namespace

std::string BridgeLogFile::PathFor(std::string_view portName)
{
    const std::string home = StateHome();
    // The name becomes part of a path, so it is checked first; a refused name or no usable home
    // gives an empty path.
    if (home.empty() || !VspdIsValidPortName(portName.data(), portName.size())) {
        return {};
    }
    return home + "/pelrin/" + std::string(portName) + ".log";
}

bool BridgeLogFile::Append(std::string_view text, std::time_t when, std::string* error)
{
    const std::string line = Stamp(when) + std::string(text) + "\n";
    const std::string directory = m_path.substr(0, m_path.rfind('/'));
    if (!directory.empty() && !MakeDirectories(directory)) {
        return FailErrno(error, directory);
    }
    // Only a regular file of this very name is written: a link is not followed, and a
    // FIFO or device there neither blocks the caller (the window's thread) in open() nor
    // gets the line.
    UniqueFd fd(open(m_path.c_str(),
                     O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                     0600));
    if (!fd.Valid()) {
        return errno == ELOOP ? Fail(error, m_path + ": is a symbolic link")
                              : FailErrno(error, m_path);
    }
    struct stat st
    {
    };
    if (fstat(fd.Get(), &st) != 0) {
        return FailErrno(error, m_path);
    }
    if (!S_ISREG(st.st_mode)) {
        return Fail(error, m_path + ": not a regular file");
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size + line.size() > MaxBytes) {
        std::string kept;
        if (!ReadNewerHalf(fd.Get(), size, kept, error)) {
            return false;
        }
        return ReplacePrivateFileAtomically(m_path, kept + line, error);
    }
    const ssize_t n = write(fd.Get(), line.data(), line.size());
    if (n != static_cast<ssize_t>(line.size())) {
        return FailErrno(error, m_path);
    }
    return true;
}

bool BridgeLogFile::ReadNewerHalf(int fd, std::size_t size, std::string& kept, std::string* error)
{
    // The newer half, from its first whole line on; of a file that grew far past the
    // bound elsewhere, as much as the half of a full one.
    const std::size_t from = std::max(size / 2, size - std::min(size, MaxBytes / 2));
    kept.assign(size - from, '\0');
    std::size_t got = 0;
    while (got < kept.size()) {
        const ssize_t n =
            pread(fd, kept.data() + got, kept.size() - got, static_cast<off_t>(from + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return FailErrno(error, m_path);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    kept.resize(got);
    // Cut after a newline: the byte before the half may end a line, so the half's first
    // byte begins one.
    char before = '\n';
    if (from > 0 && pread(fd, &before, 1, static_cast<off_t>(from - 1)) != 1) {
        return FailErrno(error, m_path);
    }
    if (before != '\n') {
        const std::size_t lineEnd = kept.find('\n');
        kept.erase(0, lineEnd == std::string::npos ? kept.size() : lineEnd + 1);
    }
    return true;
}
