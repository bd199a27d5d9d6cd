/*
 * Makes one blocking exchange on a fresh TCP socket; a failed connect or a short send skips the
 * reading.
 */
#include "tests/cli/LoopbackHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

std::string LoopbackHttp(int port, const std::string& request, int timeoutMs)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    // MSG_NOSIGNAL makes sending on a closed connection fail; SIGPIPE would end the test program.
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buffer[8192];
        pollfd wait{fd, POLLIN, 0};
        // The timeout applies to each wait, not the whole answer: with 1000, chunks 900 ms apart
        // all arrive.
        while (poll(&wait, 1, timeoutMs) == 1) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            answer.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(fd);
    return answer;
}
