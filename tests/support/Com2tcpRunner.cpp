#include "tests/support/Com2tcpRunner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

bool StartCom2tcp(ChildProcess& bridge, const std::vector<std::string>& args,
                  std::string_view readyText, std::string* readyLine)
{
    std::vector<std::string> argv{BuiltProgram("com2tcp")};
    argv.insert(argv.end(), args.begin(), args.end());
    return bridge.Start(argv) && bridge.WaitForLine(readyText, 20000, readyLine);
}

int PortFromLine(const std::string& line)
{
    const auto at = line.find_last_of(" =");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 1);
}

int ConnectLoopback(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A connect the listener never answers gives up instead of hanging the test.
    const timeval limit{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

int OpenDescriptors(pid_t pid)
{
    std::error_code ignored;
    int count = 0;
    for (auto it =
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored);
         it != std::filesystem::directory_iterator(); it.increment(ignored)) {
        ++count;
    }
    return count;
}

int ExitCode(ChildProcess& process, int timeoutMs)
{
    // Signal 0 only tests the process: Stop() then just waits for the exit.
    const int status = process.Stop(0, timeoutMs);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
