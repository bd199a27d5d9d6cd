/*
 * Sends and receives a message together with an open descriptor, carried as SCM_RIGHTS control
 * data. The sender attaches at most one; the receiver keeps the first that arrives and closes the
 * others, so none leaks.
 */
#include "core/FdPassing.h"

#include "core/UniqueFd.h"

#include <cerrno>
#include <cstring>

bool SendWithDescriptor(int socket, std::string_view message, int fd, const sockaddr_un* to,
                        socklen_t toLength)
{
    iovec data{const_cast<char*>(message.data()), message.size()};
    msghdr header{};
    header.msg_name = const_cast<sockaddr_un*>(to);
    // A null address needs length 0, which sends to the connected peer.
    header.msg_namelen = to ? toLength : 0;
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        // cmsg_len counts the header and the data without trailing padding, while the buffer is
        // sized with CMSG_SPACE, which includes it.
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
    }
    for (;;) {
        // With MSG_NOSIGNAL a closed peer gives an EPIPE error instead of a SIGPIPE that would end
        // the process.
        const ssize_t n = sendmsg(socket, &header, MSG_NOSIGNAL);
        if (n >= 0) {
            return static_cast<std::size_t>(n) == message.size();
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

ssize_t ReceiveWithDescriptor(int socket, std::string& message, UniqueFd& fd)
{
    char buffer[512];
    iovec data{buffer, sizeof buffer};
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    // Room for more than one, so a peer that sends several cannot leave any open here.
    alignas(cmsghdr) char control[CMSG_SPACE(8 * sizeof(int))];
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    // Emptied before the error check, so a descriptor from an earlier call never passes for one of
    // this message.
    fd.Reset();
    if (n < 0) {
        return n;
    }
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) {
            continue;
        }
        // The data length divided by the size of an int: with 4-byte ints, 12 bytes of data are
        // three descriptors.
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int received = -1;
            // Copied bytewise, since the control data need not be aligned for an int.
            std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof received);
            if (!fd.Valid()) {
                fd.Reset(received);
            } else {
                close(received);
            }
        }
    }
    message.assign(buffer, static_cast<std::size_t>(n));
    return n;
}
