// The floor of any pty-based port: one process relaying a pty master (descriptor 3) to a
// TCP peer on 127.0.0.1 with nothing in between, one poll() and two buffers. With --packet
// the master is in packet mode, as the direct path's is: each read brings a status byte
// first, and a read of a status alone carries no data.
//
//   bench_floor_relay [--packet] <tcp port>      (descriptor 3: the pty master)
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr std::size_t BufferBytes = 64 * 1024;

// Bytes read from one side and not yet written to the other.
struct Direction
{
    int from = -1, to = -1;
    bool packet = false; // from is a pty master in packet mode
    char buffer[BufferBytes];
    std::size_t head = 0, tail = 0;
};

// Reads when the buffer is empty, writes what it holds; false once a side has ended.
bool Move(Direction& d, short fromEvents, short toEvents)
{
    if (d.head == d.tail && (fromEvents & (POLLIN | POLLHUP | POLLERR))) {
        char status = 0;
        iovec parts[2] = {{&status, 1}, {d.buffer, BufferBytes}};
        const int skip = d.packet ? 0 : 1;
        const ssize_t n = readv(d.from, parts + skip, 2 - skip);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            return false;
        }
        d.head = 0;
        d.tail = n > 0 && status == 0 ? static_cast<std::size_t>(n) - (d.packet ? 1 : 0) : 0;
        toEvents |= POLLOUT; // try at once: the other side usually takes it
    }
    if (d.head < d.tail && (toEvents & POLLOUT)) {
        const ssize_t n = write(d.to, d.buffer + d.head, d.tail - d.head);
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        d.head += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return true;
}

Direction g_toTcp, g_toPty;

} // namespace

int main(int argc, char** argv)
{
    const bool packet = argc == 3 && std::strcmp(argv[1], "--packet") == 0;
    if (argc != 2 && !packet) {
        return 2;
    }
    // An echo that has gone shows as a failed write, which ends the relay.
    std::signal(SIGPIPE, SIG_IGN);
    const int pty = 3;
    const int tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[argc - 1])));
    const int on = 1;
    if (tcp < 0 || connect(tcp, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        setsockopt(tcp, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 ||
        fcntl(tcp, F_SETFL, O_NONBLOCK) != 0 || fcntl(pty, F_SETFL, O_NONBLOCK) != 0 ||
        (packet && ioctl(pty, TIOCPKT, &on) != 0)) {
        return 1;
    }
    g_toTcp.packet = packet;
    g_toTcp.from = g_toPty.to = pty;
    g_toTcp.to = g_toPty.from = tcp;
    for (;;) {
        pollfd fds[2] = {
            {pty,
             static_cast<short>((g_toTcp.head == g_toTcp.tail ? POLLIN : 0) |
                                (g_toPty.head < g_toPty.tail ? POLLOUT : 0)),
             0},
            {tcp,
             static_cast<short>((g_toPty.head == g_toPty.tail ? POLLIN : 0) |
                                (g_toTcp.head < g_toTcp.tail ? POLLOUT : 0)),
             0},
        };
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            return 1;
        }
        if (!Move(g_toTcp, fds[0].revents, fds[1].revents) ||
            !Move(g_toPty, fds[1].revents, fds[0].revents)) {
            return 0;
        }
    }
}
