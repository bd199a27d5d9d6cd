/*
 * Reads a process's arguments and open descriptors from /proc, and asks waitpid whether a child
 * has been collected; what cannot be read gives an empty list.
 */
#include "tests/vports/bridge/ProcessProbe.h"

#include "core/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

std::vector<std::string> ProcessArgv(pid_t pid)
{
    std::string bytes;
    std::vector<std::string> argv;
    if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/cmdline", bytes)) {
        return argv;
    }
    std::size_t start = 0;
    // Each argument ends with a NUL, so "sleep\0" followed by "30\0" gives two items.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0') {
            argv.push_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    }
    return argv;
}

std::vector<std::string> ProcessDescriptors(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    std::vector<std::string> fds;
    DIR* d = opendir(dir.c_str());
    if (!d) {
        return fds;
    }
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        char target[512];
        // readlink adds no terminator, so its result sets the length.
        const ssize_t n = readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
        fds.push_back(std::string(e->d_name) + " -> " +
                      (n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?"));
    }
    closedir(d);
    std::sort(fds.begin(), fds.end());
    return fds;
}

// A running child gives 0 and so false. A zombie also gives false, but this very call collects it,
// and the next one returns true.
bool IsReapedChild(pid_t pid)
{
    return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}
