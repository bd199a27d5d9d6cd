/*
 * Runs a test body in a forked child whose mounts and ptys, and on request pids, are its own. The
 * child first gains root in a user namespace if it lacks it, then unshares, mounts and calls the
 * body. A step that fails returns its reason as the string the body would have returned.
 */
#include "tests/platform/vspd/Namespaces.h"

#include "tests/support/BusSession.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    // The kernel judges the text when it is written, so flush before testing the stream or a
    // refusal would go unseen.
    out.flush();
    return static_cast<bool>(out);
}

// Root in a user namespace of our own, where we are not root outside.
bool BecomeNamespaceRoot()
{
    // Read before unshare: afterwards the ids are unmapped, and the maps need the outer ones. Uid
    // 1000 gives "0 1000 1".
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    // Without outside privilege, gid_map is refused until setgroups says "deny", so the order
    // matters.
    return unshare(CLONE_NEWUSER) == 0 && WriteFile("/proc/self/setgroups", "deny") &&
           WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

std::string MountPrivateDevpts(bool newProc)
{
    // Where / is a shared mount, the mounts below would otherwise spread outside.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("making mounts private: ") + std::strerror(errno);
    }
    // A proc mount shows the pid namespace of the process mounting it, so this must run inside the
    // new one.
    if (newProc && mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        return std::string("mounting /proc: ") + std::strerror(errno);
    }
    if (mount("devpts", "/dev/pts", "devpts", MS_NOSUID | MS_NOEXEC,
              "newinstance,ptmxmode=0666,mode=0620") != 0 ||
        mount("/dev/pts/ptmx", "/dev/ptmx", nullptr, MS_BIND, nullptr) != 0) {
        return std::string("mounting a devpts instance: ") + std::strerror(errno);
    }
    return {};
}

} // namespace

std::string InPrivateNamespaces(bool newPid, const std::function<std::string()>& body)
{
    return InChild([&]() -> std::string {
        if (geteuid() != 0 && !BecomeNamespaceRoot()) {
            return std::string("no user namespace: ") + std::strerror(errno);
        }
        if (unshare(CLONE_NEWNS | (newPid ? CLONE_NEWPID : 0)) != 0) {
            return std::string("unshare: ") + std::strerror(errno);
        }
        const auto inside = [&]() -> std::string {
            const std::string failure = MountPrivateDevpts(newPid);
            return failure.empty() ? body() : failure;
        };
        // The pid namespace is entered by the next child, its first process.
        return newPid ? InChild(inside) : inside();
    });
}

bool SetNextPid(pid_t pid)
{
    // The kernel searches upwards from the last pid: for 500 this writes 499. Another fork in
    // between would take the number.
    return WriteFile("/proc/sys/kernel/ns_last_pid", std::to_string(pid - 1));
}
