/*
 * Speaks systemd's notify protocol so that descriptors can outlive the daemon process. The
 * constructor builds the socket address and takes over the descriptors passed at start, matching
 * them with their names by position; later requests go out as datagrams through Notify. m_names
 * tracks what the manager holds, so Put can replace an entry and Clear can drop them all. The
 * constructor ends by unsetting the LISTEN_ variables, so PassedDescriptorCount has to be asked
 * before that.
 */
#include "platform/vspd/daemon/SystemdStore.h"

#include "core/FdPassing.h"
#include "platform/vspd/daemon/DaemonLog.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace vspd {
namespace {

constexpr int FirstPassed = 3; // SD_LISTEN_FDS_START

// LISTEN_FDNAMES: the names of the passed descriptors, separated by ':'.
std::vector<std::string> PassedNames()
{
    std::vector<std::string> names;
    const char* value = std::getenv("LISTEN_FDNAMES");
    std::string_view rest = value ? value : "";
    // "a::b" gives "a", "" and "b": the empty name stays, so later names keep the position of
    // their descriptor.
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        names.emplace_back(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return names;
}

} // namespace

int PassedDescriptorCount()
{
    const char* pid = std::getenv("LISTEN_PID");
    const char* count = std::getenv("LISTEN_FDS");
    // Variables inherited from a parent carry another pid and count as nothing passed.
    if (!pid || !count || std::atol(pid) != static_cast<long>(getpid())) {
        return 0;
    }
    const long n = std::atol(count);
    return n > 0 && n < 65536 ? static_cast<int>(n) : 0;
}

SystemdStore::SystemdStore(const std::string& notifySocket)
{
    // On this return Valid() stays false, and the passed descriptors and their variables are left
    // alone.
    if (notifySocket.size() < 2 || notifySocket.size() >= sizeof m_address.sun_path ||
        (notifySocket[0] != '/' && notifySocket[0] != '@')) {
        LogLine("NOTIFY_SOCKET is no socket address: " + notifySocket);
        return;
    }
    m_address.sun_family = AF_UNIX;
    std::memcpy(m_address.sun_path, notifySocket.data(), notifySocket.size());
    if (notifySocket[0] == '@') {
        m_address.sun_path[0] = '\0';
    }
    // An abstract name is delimited by this length alone, without a terminator: "@abc" counts 4
    // bytes of sun_path, its first now zero.
    m_addressLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + notifySocket.size());
    m_socket.Reset(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));

    const int passed = PassedDescriptorCount();
    const std::vector<std::string> names = PassedNames();
    for (int i = 0; i < passed; ++i) {
        const int fd = FirstPassed + i;
        // Passed descriptors arrive open across exec; programs the daemon starts must not inherit
        // them.
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        const std::string name = static_cast<std::size_t>(i) < names.size() ? names[i] : "";
        m_kept[name].Reset(fd);
        m_names.insert(name);
    }
    unsetenv("LISTEN_FDS");
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDNAMES");
}

void SystemdStore::Put(const std::string& name, int fd)
{
    // systemd keeps a second descriptor of the same name beside the first; drop the old.
    if (m_names.count(name)) {
        Remove(name);
    }
    // Recorded only once sent, so a failed send leaves the name out of m_names.
    if (Notify("FDSTORE=1\nFDNAME=" + name + "\n", fd)) {
        m_names.insert(name);
    }
}

void SystemdStore::Remove(const std::string& name)
{
    (void)Notify("FDSTOREREMOVE=1\nFDNAME=" + name + "\n");
    m_names.erase(name);
}

void SystemdStore::Clear()
{
    // Remove erases the name even when its message fails, so the loop ends.
    while (!m_names.empty()) {
        Remove(*m_names.begin());
    }
}

void SystemdStore::Ready()
{
    (void)Notify("READY=1\n");
}

bool SystemdStore::Notify(std::string_view message, int fd)
{
    if (!m_socket.Valid()) {
        return false;
    }
    if (!SendWithDescriptor(m_socket.Get(), message, fd, &m_address, m_addressLength)) {
        LogLine(std::string("notify socket: ") + std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace vspd
