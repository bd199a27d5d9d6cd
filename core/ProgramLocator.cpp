#include "core/ProgramLocator.h"

#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace locate {
namespace {

bool IsExecutableFile(const std::string& path)
{
    return access(path.c_str(), X_OK) == 0;
}

std::string Parent(const std::string& dir)
{
    const auto slash = dir.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : dir.substr(0, slash);
}

} // namespace

std::string OwnDirectory()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return {};
    }
    std::string path(buffer, static_cast<std::size_t>(n));
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ProgramFrom(const std::string& directory, const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos) {
        return {};
    }
    if (!directory.empty()) {
        for (const std::string& dir : {directory, Parent(directory) + "/bin"}) {
            if (IsExecutableFile(dir + "/" + name)) {
                return dir + "/" + name;
            }
        }
    }
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // Empty and relative entries name the working directory; skip them.
        if (entry.empty() || entry.front() != '/') {
            continue;
        }
        const std::string candidate = std::string(entry) + "/" + name;
        if (IsExecutableFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

std::string Program(const std::string& name)
{
    return ProgramFrom(OwnDirectory(), name);
}

std::string Library(const std::string& name)
{
    const std::string dir = OwnDirectory();
    if (!dir.empty()) {
        for (const std::string& candidate : {dir + "/" + name, Parent(dir) + "/lib/" + name}) {
            if (access(candidate.c_str(), R_OK) == 0) {
                return candidate;
            }
        }
    }
    return name;
}

} // namespace locate
