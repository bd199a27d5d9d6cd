#include "platform/vspd/daemon/OpenerScan.h"

#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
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

// The file a pty slave is: another devpts instance (a container's) has its own
// /dev/pts/0, which only the device and inode tell apart from ours.
struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
    std::string number; // the last part of the path, which any mount of it ends in
};

bool ProcessHolds(int procFd, const char* pid, const Identity& slave)
{
    const std::string fdDir = std::string(pid) + "/fd";
    const int dirFd = openat(procFd, fdDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return false; // gone meanwhile, or not ours to look at
    }
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return false;
    }
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        // The name sorts out nearly every descriptor without touching its file (a stat
        // may wait on a network file system); the identity decides.
        char target[PATH_MAX];
        const ssize_t n = readlinkat(dirFd, entry->d_name, target, sizeof target);
        const std::string_view name(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        if (!name.ends_with("/" + slave.number)) {
            continue;
        }
        struct stat st
        {
        };
        if (fstatat(dirFd, entry->d_name, &st, 0) == 0 && st.st_dev == slave.device &&
            st.st_ino == slave.inode) {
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
    struct stat st
    {
    };
    if (stat(devicePath.c_str(), &st) != 0) {
        return false;
    }
    const Identity slave{st.st_dev, st.st_ino, devicePath.substr(devicePath.rfind('/') + 1)};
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
    const std::string kept = keeper > 0 ? std::to_string(keeper) : std::string();
    bool found = false;
    while (const dirent* entry = readdir(proc)) {
        if (!IsNumber(entry->d_name) || self == entry->d_name || kept == entry->d_name) {
            continue;
        }
        if (ProcessHolds(procFd, entry->d_name, slave)) {
            found = true;
            break;
        }
    }
    closedir(proc);
    return found;
}

} // namespace vspd
