/*
 * Splits paths at their last slash and follows a symbolic link step by step to the name it ends
 * at. Each step looks at the current name without following it, then replaces it by what the link
 * holds.
 */
#include "core/LinkTarget.h"

#include "core/ErrorText.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The number of links Linux follows before it says ELOOP.
constexpr int MaxLinks = 40;

} // namespace

std::string DirectoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FinalTarget(const std::string& path, std::string* target, std::string* error)
{
    std::string current = path;
    // The 41 rounds allow 40 links plus one look at the name they lead to; a 41st link ends in
    // ELOOP.
    for (int hops = 0; hops <= MaxLinks; ++hops) {
        struct stat st
        {
        };
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = current;
            return true;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(current.c_str(), link, sizeof link);
        // readlink() cuts a long target silently, so a full buffer is treated as too long.
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof link) {
            return Fail(error, ErrnoText(path, n < 0 ? errno : ENAMETOOLONG));
        }
        const std::string next(link, static_cast<std::size_t>(n));
        // From "/a/b", the target "../c" becomes "/a/../c"; the ".." is left for the kernel to
        // resolve.
        current = next.front() == '/' ? next : DirectoryOf(current) + "/" + next;
    }
    return Fail(error, ErrnoText(path, ELOOP));
}
