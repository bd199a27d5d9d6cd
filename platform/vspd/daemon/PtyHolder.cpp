/*
 * Runs a single-threaded poll loop that keeps named descriptors open on behalf of a daemon that
 * may come and go. Requests arrive on one client connection, at first the inherited link and later
 * whatever Accept puts in its place. Serve turns each message into a change of the kept map, or
 * lists the map back. Losing the client leaves the map alone; a quit request, the socket's removal
 * or a failed poll ends Run, and the Holder's destruction then closes the descriptors.
 */
#include "platform/vspd/daemon/PtyHolder.h"

#include "core/FdPassing.h"
#include "core/UniqueFd.h"
#include "platform/vspd/daemon/DaemonLog.h"
#include "platform/vspd/daemon/PidFile.h"

#include <cerrno>
#include <map>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vspd {
namespace {

// The peer's process, 0 when it is not of our user.
pid_t PeerOfOurUser(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    // The kernel records these credentials itself, so the peer cannot choose the pid or user
    // reported here.
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid()
               ? cred.pid
               : 0;
}

class Holder
{
public:
    // Takes ownership of link and listener but only refers to paths, which must outlive the
    // object.
    Holder(const BusPaths& paths, int link, int listener)
        : m_paths(paths), m_listener(listener), m_client(link)
    {
        m_watch.Reset(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
        if (m_watch.Valid()) {
            (void)inotify_add_watch(m_watch.Get(), paths.controlDir.c_str(),
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_DELETE);
        }
    }

    int Run()
    {
        (void)SendWithDescriptor(m_client.Get(), "ready", -1);
        while (!m_quit) {
            // Built anew each round, because Serve may drop the client and Accept may replace it.
            pollfd fds[3] = {{m_listener.Get(), POLLIN, 0},
                             {m_client.Get(), POLLIN, 0},
                             {m_watch.Get(), POLLIN, 0}};
            if (poll(fds, 3, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return 1;
            }
            if (fds[2].revents & POLLIN) {
                CheckFolder();
            }
            // Served before Accept, since these events belong to the client that was polled; after
            // a replacement they would be taken for the new one's. Any event counts, so a hangup
            // without data also reaches Serve, which then reads the end.
            if (fds[1].revents) {
                Serve();
            }
            if (fds[0].revents & POLLIN) {
                Accept();
            }
        }
        return 0;
    }

private:
    void Accept()
    {
        UniqueFd fd(accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!fd.Valid()) {
            return;
        }
        // Only the daemon that holds the port directory's lock now: our own has gone
        // then, as the lock has one holder. Anyone else must not cut it off.
        const pid_t peer = PeerOfOurUser(fd.Get());
        // The test for 0 matters: a foreign user's peer gives 0 and so does a missing pid file,
        // and the two would otherwise match.
        if (peer <= 0 || peer != PidFile::Read(m_paths.pidPath)) {
            LogLine("holder: turned away pid " + std::to_string(peer) + ", not the daemon of " +
                    m_paths.vcomDir);
            return;
        }
        m_client = std::move(fd);
    }

    void Serve()
    {
        std::string message;
        UniqueFd fd;
        const ssize_t n = ReceiveWithDescriptor(m_client.Get(), message, fd);
        if (n <= 0) {
            // EAGAIN and EINTR say nothing about the connection, so the client stays; an end or
            // another error drops it.
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                m_client.Reset(); // the daemon stopped or crashed: keep everything
            }
            return;
        }
        if (message.starts_with("put ") && fd.Valid()) {
            // "put COM5" is kept under "COM5". Assigning over an earlier entry closes its old
            // descriptor; a put without a descriptor matches no branch and changes nothing.
            m_kept[message.substr(4)] = std::move(fd);
        } else if (message.starts_with("drop ")) {
            m_kept.erase(message.substr(5));
        } else if (message == "list") {
            // Sends copies: the map keeps its own descriptors, so the list can be asked for again
            // after another crash. The end message tells the daemon that no more follow.
            for (const auto& [name, kept] : m_kept) {
                (void)SendWithDescriptor(m_client.Get(), "fd " + name, kept.Get());
            }
            // Our pid: the daemon's peer credentials name whoever listened first.
            (void)SendWithDescriptor(m_client.Get(), "end " + std::to_string(getpid()), -1);
        } else if (message == "quit") {
            m_quit = true;
        }
    }

    // Our socket or folder gone means nobody can reach us any more.
    void CheckFolder()
    {
        char buffer[4096];
        // The events are only drained, so poll does not wake for them again. Their content is not
        // needed: deleting any file in the folder raises one, and the check below decides whether
        // it was the socket.
        while (read(m_watch.Get(), buffer, sizeof buffer) > 0) {
        }
        if (access(m_paths.holderSocket.c_str(), F_OK) != 0) {
            LogLine("holder: " + m_paths.holderSocket + " is gone; letting the terminals go");
            m_quit = true;
        }
    }

    const BusPaths& m_paths;
    UniqueFd m_listener;
    UniqueFd m_client;
    UniqueFd m_watch;
    // An open descriptor here is what keeps a pty alive while no daemon has it.
    std::map<std::string, UniqueFd> m_kept;
    bool m_quit = false;
};

} // namespace

int RunPtyHolder(const BusPaths& paths, int link, int listener)
{
    Holder holder(paths, link, listener);
    return holder.Run();
}

} // namespace vspd
