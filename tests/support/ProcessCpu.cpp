/*
 * Sums the on-CPU time of each thread listed under a process's /proc task directory, then adds up
 * the processes.
 */
#include "tests/support/ProcessCpu.h"

#include <dirent.h>
#include <fstream>
#include <string>

namespace {

double ProcessCpuMs(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) {
        return 0;
    }
    double total = 0;
    while (const dirent* entry = readdir(dir)) {
        // Skips "." and "..", which are not threads.
        if (entry->d_name[0] == '.') {
            continue;
        }
        // The first field: nanoseconds on a CPU.
        std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
        unsigned long long ns = 0;
        // A thread that ends after being listed has no readable file any more and adds nothing.
        if (in >> ns) {
            total += static_cast<double>(ns) / 1e6;
        }
    }
    closedir(dir);
    return total;
}

} // namespace

double CpuMs(const std::vector<pid_t>& pids)
{
    double total = 0;
    for (const pid_t pid : pids) {
        total += ProcessCpuMs(pid);
    }
    return total;
}
