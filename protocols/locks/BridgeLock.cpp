/*
 * Maps a device to a lock file, takes or looks at the lock there, and translates the line that
 * names its holder in both directions. A path from BridgeLockPath or PairEndLockPath goes to
 * BridgeLock::Take, which prepares the folder and hands HolderLock the line to write. A refused
 * Take and BridgeLockHolder both read that line back through ParseHolder. Unit names, whether from
 * a holder's line or from cgroup text, count only when IsBridgeServiceUnit accepts them.
 */
#include "protocols/locks/BridgeLock.h"

#include "core/ErrorText.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char LockFolder[] = "/.bridges";
constexpr char LockSuffix[] = ".lock";

bool LetterOrDigit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Empty text is refused, so neither a device path ending in '/' nor a unit with nothing after its
// '@' passes as a name.
bool Alphanumeric(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (!LetterOrDigit(c)) {
            return false;
        }
    }
    return true;
}

// A path that cannot be resolved, such as that of a device not present, comes back as it was
// given, so callers get a usable string either way.
std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// '/' becomes %2F, so a whole path fits in one file name, and '%' itself becomes %25, so two
// different paths cannot end up with the same name.
std::string Escaped(const std::string& path)
{
    std::string out;
    for (const char c : path) {
        if (LetterOrDigit(c) || c == '.' || c == '_' || c == '-') {
            out += c;
        } else {
            char hex[4];
            // The cast keeps a byte above 0x7F from being sign-extended: 0xE9 gives "%E9", which
            // with its terminator just fills the four bytes.
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            out += hex;
        }
    }
    return out;
}

// The lock's folder is ours alone: a folder owned by us that nobody else may write.
bool EnsureLockFolder(const std::string& folder, std::string* error)
{
    const std::string parent = folder.substr(0, folder.rfind('/'));
    // EEXIST is no failure, since another bridge may have made the folder first; what stands there
    // is checked below.
    if (!parent.empty() && mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
        return FailErrno(error, parent);
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return FailErrno(error, folder);
    }
    struct stat st
    {
    };
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test instead of being judged by its target. The mask 022 is write permission for group and
    // others: 0755 passes, 0775 does not.
    if (lstat(folder.c_str(), &st) != 0) {
        return FailErrno(error, folder);
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022) != 0) {
        return Fail(error, folder + " is not a folder of this user's alone");
    }
    return true;
}

// "pid <pid>[ unit <bridge service unit>]", as Take writes it.
BridgeHolder ParseHolder(std::string_view line)
{
    BridgeHolder holder;
    if (line.rfind("pid ", 0) != 0) {
        return holder;
    }
    line.remove_prefix(4);
    const auto [rest, status] = std::from_chars(line.data(), line.data() + line.size(), holder.pid);
    // An empty or malformed number, one too large for pid_t and a negative one all give pid 0,
    // which DescribeHolder words as "another process".
    if (status != std::errc() || holder.pid < 0) {
        holder.pid = 0;
        return holder;
    }
    const std::string_view after(rest, static_cast<std::size_t>(line.data() + line.size() - rest));
    // A unit of another shape is dropped while the pid is kept.
    if (after.rfind(" unit ", 0) == 0 && IsBridgeServiceUnit(std::string(after.substr(6)))) {
        holder.unit = after.substr(6);
    }
    return holder;
}

} // namespace

std::string DescribeHolder(const BridgeHolder& holder)
{
    if (holder.pid <= 0) {
        return "another process";
    }
    std::string text = "process " + std::to_string(holder.pid);
    return holder.unit.empty() ? text : text + " (" + holder.unit + ")";
}

std::string BridgeLockPath(const std::string& devicePath, const std::string& portDirectory)
{
    const std::size_t slash = devicePath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : devicePath.substr(0, slash);
    const std::string name = slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
    // Only the folder is resolved, not the name in it, so a link in the port directory is locked
    // under its own name and not under its target's. The folder is empty for a path such as
    // "/CON5", whose folder is the root.
    if (Alphanumeric(name) && RealPath(folder.empty() ? "/" : folder) == RealPath(portDirectory)) {
        return PairEndLockPath(portDirectory, name);
    }
    // Resolving the path first lets different links to one device lead to the same lock file.
    return portDirectory + LockFolder + "/" + Escaped(RealPath(devicePath)) + LockSuffix;
}

std::string PairEndLockPath(const std::string& portDirectory, const std::string& name)
{
    return portDirectory + LockFolder + "/" + name + LockSuffix;
}

bool BridgeLock::Take(const std::string& lockPath, const BridgeHolder& self, BridgeHolder* holder,
                      std::string* error)
{
    if (!EnsureLockFolder(lockPath.substr(0, lockPath.rfind('/')), error)) {
        return false;
    }
    std::string line = "pid " + std::to_string(self.pid);
    if (!self.unit.empty()) {
        line += " unit " + self.unit;
    }
    std::string heldLine;
    switch (m_lock.Take(lockPath, 0600, line, &heldLine, error)) {
    case HolderLock::Outcome::Taken:
        return true;
    case HolderLock::Outcome::Busy: {
        const BridgeHolder other = ParseHolder(heldLine);
        if (holder) {
            *holder = other;
        }
        return Fail(error, "bridged already by " + DescribeHolder(other));
    }
    case HolderLock::Outcome::Failed:
        break;
    }
    return false;
}

std::optional<BridgeHolder> BridgeLockHolder(const std::string& lockPath)
{
    const std::optional<std::string> line = HolderLine(lockPath);
    if (!line) {
        return std::nullopt;
    }
    return ParseHolder(*line);
}

std::string BridgeServiceInCgroups(std::string_view cgroups)
{
    // "0::/user.slice/.../app.slice/pelrin-bridge@COM5.service" under cgroup v2, and the
    // same path on the "N:name=systemd:" line of a system that still mounts cgroup v1.
    while (!cgroups.empty()) {
        const std::size_t end = cgroups.find('\n');
        const std::string_view line = cgroups.substr(0, end);
        cgroups = end == std::string_view::npos ? std::string_view() : cgroups.substr(end + 1);
        const bool systemds =
            line.rfind("0::", 0) == 0 || line.find(":name=systemd:") != std::string_view::npos;
        // Just the last path component is looked at. Without a '/' rfind gives npos, and npos + 1
        // wraps to 0, so the whole line is taken and then refused as a unit.
        const std::string unit(line.substr(line.rfind('/') + 1));
        if (systemds && IsBridgeServiceUnit(unit)) {
            return unit;
        }
    }
    return {};
}

std::string OwnBridgeService()
{
    std::ifstream in("/proc/self/cgroup");
    // If the file cannot be opened the text is empty, and so is the result.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return BridgeServiceInCgroups(text);
}

bool IsBridgeServiceUnit(const std::string& unit)
{
    const std::string_view prefix = BridgeServicePrefix;
    const std::string_view suffix = BridgeServiceSuffix;
    if (unit.size() <= prefix.size() + suffix.size() || unit.rfind(prefix, 0) != 0 ||
        unit.compare(unit.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    return Alphanumeric(
        std::string_view(unit).substr(prefix.size(), unit.size() - prefix.size() - suffix.size()));
}
