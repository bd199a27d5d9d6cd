#include "tests/support/ByteExchange.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int MsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes) {
        const int value = byte(generator);
        b = value < 64 ? 0xFF : static_cast<std::uint8_t>(value);
    }
    return bytes;
}

std::vector<std::uint8_t> Exchange(int fd, const std::vector<std::uint8_t>& out,
                                   std::size_t expected, int timeoutMs)
{
    return Exchange(fd, fd, out, expected, timeoutMs);
}

std::vector<std::uint8_t> Exchange(int writeFd, int readFd, const std::vector<std::uint8_t>& out,
                                   std::size_t expected, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::uint8_t> in;
    in.reserve(expected);
    std::size_t sent = 0;
    std::uint8_t buffer[65536];
    while (in.size() < expected) {
        const int left = MsLeft(deadline);
        if (left == 0) {
            break;
        }
        pollfd fds[2] = {{readFd, POLLIN, 0},
                         {writeFd, static_cast<short>(sent < out.size() ? POLLOUT : 0), 0}};
        const nfds_t count = writeFd == readFd ? 1 : 2;
        if (writeFd == readFd) {
            fds[0].events |= fds[1].events;
        }
        if (poll(fds, count, left) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        const short writeEvents = writeFd == readFd ? fds[0].revents : fds[1].revents;
        if ((writeEvents & POLLOUT) && sent < out.size()) {
            const ssize_t n = write(writeFd, out.data() + sent, out.size() - sent);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = read(readFd, buffer, sizeof buffer);
            if (n > 0) {
                in.insert(in.end(), buffer, buffer + n);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                break;
            }
        }
    }
    return in;
}

std::vector<std::uint8_t> ReadFor(int fd, std::size_t count, int timeoutMs)
{
    return Exchange(fd, {}, count, timeoutMs);
}

std::vector<std::uint8_t> ReadThrough(int fd, const std::vector<std::uint8_t>& tail, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::uint8_t> got;
    while (got.size() < tail.size() ||
           !std::equal(tail.begin(), tail.end(), got.end() - static_cast<long>(tail.size()))) {
        const int left = MsLeft(deadline);
        if (left == 0) {
            return {};
        }
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, left) <= 0) {
            continue;
        }
        std::uint8_t byte = 0;
        const ssize_t n = read(fd, &byte, 1);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            return {};
        }
        if (n == 1) {
            got.push_back(byte);
        }
    }
    return got;
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int left = MsLeft(deadline);
        if (left == 0) {
            return false;
        }
        pollfd pfd{fd, POLLOUT, 0};
        if (poll(&pfd, 1, left) <= 0) {
            continue;
        }
        const ssize_t n = write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
    }
    return true;
}

int ListenOnLoopback(int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}
