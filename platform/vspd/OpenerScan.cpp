/*
 * Finds out whether another process has a device open by comparing the link targets in the fd
 * folders of /proc with the device path. OpenedByOthers picks the processes and ProcessHolds
 * checks one of them; both stop at the first match. Whatever cannot be opened counts as not
 * holding the device, so false means that no holder was seen, not that there is none.
 */
#include "platform/vspd/OpenerScan.h"

#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace vspd {
namespace {

bool IsNumber(const char* text)
{
    if (!*text) {
        return false;
    }
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
    }
    return true;
}

bool ProcessHolds(int procFd, const char* pid, const std::string& devicePath)
{
    const std::string fdDir = std::string(pid) + "/fd";
    const int dirFd = openat(procFd, fdDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return false; // gone meanwhile, or not ours to look at
    }
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        // fdopendir takes over the descriptor only on success; after that closedir closes it, so
        // it is closed by hand only here.
        close(dirFd);
        return false;
    }
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        char target[PATH_MAX];
        const ssize_t n = readlinkat(dirFd, entry->d_name, target, sizeof target);
        // readlinkat writes no terminator, so the comparison uses the returned length.
        if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)) == devicePath) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

} // namespace

bool OpenedByOthers(const std::string& devicePath, pid_t keeper)
{
    const int procFd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0) {
        return false;
    }
    DIR* proc = fdopendir(procFd);
    if (!proc) {
        close(procFd);
        return false;
    }
    const std::string self = std::to_string(getpid());
    // Without a keeper this is empty and matches no entry, since IsNumber has already turned down
    // empty names.
    const std::string kept = keeper > 0 ? std::to_string(keeper) : std::string();
    bool found = false;
    while (const dirent* entry = readdir(proc)) {
        // Our own process is passed over because the daemon holds slaves of its pairs open itself.
        if (!IsNumber(entry->d_name) || self == entry->d_name || kept == entry->d_name) {
            continue;
        }
        if (ProcessHolds(procFd, entry->d_name, devicePath)) {
            found = true;
            break;
        }
    }
    closedir(proc);
    return found;
}

} // namespace vspd
