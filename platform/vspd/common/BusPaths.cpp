#include "platform/vspd/common/BusPaths.h"

#include "core/ErrorText.h"
#include "platform/vspd/vspdport.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vspd {
namespace {

// An environment setting that names an absolute path, or empty.
std::string AbsoluteSetting(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') {
        return {};
    }
    std::string path(value);
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool CheckOwnDirectory(const std::string& path, std::string* error)
{
    struct stat st
    {
    };
    if (lstat(path.c_str(), &st) != 0) {
        return FailErrno(error, path);
    }
    if (!S_ISDIR(st.st_mode)) {
        return Fail(error, path + ": not a directory (a symlink or file is not trusted)");
    }
    if (st.st_uid != geteuid()) {
        return Fail(error, path + ": belongs to another user");
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return Fail(error, path + ": writable by other users");
    }
    return true;
}

} // namespace

bool ResolveBusPaths(BusPaths& paths, std::string* error)
{
    const char* vcom = std::getenv("VCOM_DIR");
    if (vcom && *vcom && vcom[0] != '/') {
        return Fail(error, "VCOM_DIR must be an absolute path");
    }
    const char* state = std::getenv("VSPD_STATE_DIR");
    if (state && *state && state[0] != '/') {
        return Fail(error, "VSPD_STATE_DIR must be an absolute path");
    }

    char vcomDir[PATH_MAX];
    if (VspdPortDirectory(vcomDir, sizeof vcomDir) == 0) {
        return Fail(error, "VCOM_DIR is too long");
    }
    paths.vcomDir = vcomDir;
    paths.stateDir = AbsoluteSetting("VSPD_STATE_DIR");
    if (paths.stateDir.empty()) {
        const std::string xdgState = AbsoluteSetting("XDG_STATE_HOME");
        const std::string home = AbsoluteSetting("HOME");
        if (!xdgState.empty()) {
            paths.stateDir = xdgState + "/vspd";
        } else if (!home.empty()) {
            paths.stateDir = home + "/.local/state/vspd";
        } else {
            return Fail(error, "no state directory: set VSPD_STATE_DIR or HOME");
        }
    }
    paths.controlDir = paths.vcomDir + "/.vspbusd";
    paths.socketPath = paths.controlDir + "/control.sock";
    paths.holderSocket = paths.controlDir + "/holder.sock";
    paths.ptyFolder = paths.controlDir + "/ptys";
    paths.pidPath = paths.controlDir + "/vspbusd.pid";
    paths.stateFile = paths.stateDir + "/pairs";
    paths.logPath = paths.stateDir + "/vspbusd.log";
    if (paths.socketPath.size() >= sizeof(sockaddr_un{}.sun_path)) {
        return Fail(error, paths.socketPath + ": too long for a socket path; shorten VCOM_DIR");
    }
    return true;
}

bool EnsureOwnDirectory(const std::string& path, std::string* error)
{
    if (path.empty() || path.front() != '/') {
        return Fail(error, "not an absolute path: " + path);
    }
    // Create the missing folders from the top down; existing parents are left as they are.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return FailErrno(error, part);
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    return CheckOwnDirectory(path, error);
}

bool EnsurePrivateDirectory(const std::string& path, std::string* error)
{
    if (!EnsureOwnDirectory(path, error)) {
        return false;
    }
    if (chmod(path.c_str(), 0700) != 0) {
        return FailErrno(error, path);
    }
    return true;
}

} // namespace vspd
