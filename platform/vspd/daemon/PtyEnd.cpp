/*
 * Owns one pty, its held slave descriptor and the two symbolic links that lead applications to it.
 * Open makes a new pty or Adopt takes over an existing one; both first close what was held and
 * only note the link's path. Link then creates the links, so it must come after one of them. Close
 * removes the links while the paths to compare them with are still known, then closes both
 * descriptors.
 */
#include "platform/vspd/daemon/PtyEnd.h"

#include "core/ErrorText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vspd {
namespace {

// O_NOCTTY keeps the terminal from becoming the daemon's controlling one, and O_NONBLOCK keeps an
// open from waiting for a carrier.
constexpr int SlaveFlags = O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

bool MakeRaw(int fd, std::string* error)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return FailErrno(error, "tcgetattr");
    }
    cfmakeraw(&tio);
    // CLOCAL ignores modem lines, so a missing carrier neither blocks an open nor hangs up the
    // line; CREAD enables the receiver.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        return FailErrno(error, "tcsetattr");
    }
    return true;
}

// Points linkPath at target by renaming a fresh link over it, so an application never
// sees the name missing or half made.
bool ReplaceLink(const std::string& target, const std::string& linkPath, std::string* error)
{
    const std::string temp = linkPath + ".new";
    // A leftover from an interrupted run would make symlink fail with EEXIST.
    unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) != 0) {
        return FailErrno(error, temp);
    }
    if (rename(temp.c_str(), linkPath.c_str()) != 0) {
        // unlink may change errno, and the caller is to be told why rename failed.
        const int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return FailErrno(error, linkPath);
    }
    return true;
}

// Removes the link at path when it still names target (and not what another made since).
void RemoveLinkTo(const std::string& path, const std::string& target)
{
    if (path.empty() || target.empty()) {
        return;
    }
    char named[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), named, sizeof named - 1);
    // readlink adds no terminating zero, so the text is built from the returned length. A missing
    // path, or one that is no link, gives -1 and is left alone.
    if (n > 0 && std::string(named, static_cast<std::size_t>(n)) == target) {
        unlink(path.c_str());
    }
}

} // namespace

PtyEnd::~PtyEnd()
{
    Close();
}

bool PtyEnd::Open(const std::string& linkPath, std::string* error)
{
    Close();
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_master < 0) {
        return FailErrno(error, "posix_openpt");
    }
    char name[PATH_MAX];
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0 ||
        ptsname_r(m_master, name, sizeof name) != 0) {
        FailErrno(error, "unlocking the pty");
        Close();
        return false;
    }
    m_slavePath = name;
    // TIOCGPTPEER opens exactly this master's slave, whatever happens to the name.
    m_heldSlave = ioctl(m_master, TIOCGPTPEER, SlaveFlags);
    if (m_heldSlave < 0) {
        m_heldSlave = open(m_slavePath.c_str(), SlaveFlags);
    }
    if (m_heldSlave < 0) {
        FailErrno(error, m_slavePath);
        Close();
        return false;
    }
    if (!MakeRaw(m_heldSlave, error)) {
        Close();
        return false;
    }
    m_linkPath = linkPath;
    return true;
}

bool PtyEnd::Adopt(int master, int heldSlave, const std::string& linkPath, std::string* error)
{
    // From here the two descriptors belong to this object: even when the check below fails, Close
    // closes them and the caller must not.
    Close();
    m_master = master;
    m_heldSlave = heldSlave;
    char name[PATH_MAX];
    if (ptsname_r(m_master, name, sizeof name) != 0) {
        FailErrno(error, "not a pty master");
        Close();
        return false;
    }
    m_slavePath = name;
    m_linkPath = linkPath;
    return true;
}

bool PtyEnd::Link(const std::string& folder, const std::string& way, std::string* error)
{
    // "/v/COM5" gives "COM5". Without a slash, rfind returns npos, which wraps to 0 when 1 is
    // added, and the whole path is the name.
    const std::string name = m_linkPath.substr(m_linkPath.rfind('/') + 1);
    const std::string entry = folder + "/" + name;
    const std::string target = way + "/" + name;
    // The inner entry comes first, so the public link does not lead to a name still missing. With
    // folder F, way /proc/40/fd/5 and slave /dev/pts/7, F/COM5 names /dev/pts/7 and then the link
    // names /proc/40/fd/5/COM5.
    if (!ReplaceLink(m_slavePath, entry, error) || !ReplaceLink(target, m_linkPath, error)) {
        return false;
    }
    // Noted for Close, which removes a link only if it still holds the text written here.
    m_entryPath = entry;
    m_linkTarget = target;
    return true;
}

bool PtyEnd::ReopenSlave(std::string* error)
{
    const int fresh = open(m_slavePath.c_str(), SlaveFlags);
    if (fresh < 0) {
        return FailErrno(error, m_slavePath);
    }
    // Same number as before: the pair and its store know the held slave by it.
    if (m_heldSlave < 0 || dup3(fresh, m_heldSlave, O_CLOEXEC) < 0) {
        close(fresh);
        return FailErrno(error, "dup3");
    }
    // The held number now refers to the same open file, so the line stays open without this one.
    close(fresh);
    return true;
}

bool PtyEnd::Exclusive() const
{
    int exclusive = 0;
    return m_heldSlave >= 0 && ioctl(m_heldSlave, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

void PtyEnd::ClearExclusive()
{
    if (m_heldSlave >= 0) {
        (void)ioctl(m_heldSlave, TIOCNXCL);
    }
}

void PtyEnd::Close()
{
    // Links go before the descriptors: once the pty is closed, the kernel may give its number to
    // another terminal, and the entry would lead there.
    RemoveLinkTo(m_linkPath, m_linkTarget);
    RemoveLinkTo(m_entryPath, m_slavePath);
    m_linkPath.clear();
    m_linkTarget.clear();
    m_entryPath.clear();
    if (m_heldSlave >= 0) {
        close(m_heldSlave);
        m_heldSlave = -1;
    }
    if (m_master >= 0) {
        close(m_master);
        m_master = -1;
    }
    m_slavePath.clear();
}

} // namespace vspd
