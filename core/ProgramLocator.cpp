/*
 * Finds programs and libraries near a given directory, usually that of the running executable.
 * Programs are looked for in folders relative to it and then on PATH, and an empty string means
 * not found. Libraries are looked for only in the relative folders, and the bare name comes back
 * when none has them. The order of the folders is the order of preference, as the first hit wins.
 */
#include "core/ProgramLocator.h"

#include "core/InstallLayout.h"

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <unistd.h>

namespace locate {
namespace {

bool IsExecutableFile(const std::string& path)
{
    return access(path.c_str(), X_OK) == 0;
}

// dir/relative/name with the ".." steps folded, so logs and unit files show plain paths.
std::string Join(const std::string& dir, std::string_view relative, const std::string& name)
{
    return (std::filesystem::path(dir) / relative / name).lexically_normal().string();
}

// A name with a slash, or "..", could lead out of the folders searched, so such names are refused
// before any path is built.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// The first executable name in one of the folders relative to directory, then on PATH.
std::string FindProgram(const std::string& directory,
                        std::initializer_list<std::string_view> relatives, const std::string& name)
{
    if (!IsPlainName(name)) {
        return {};
    }
    // An empty directory means its place is unknown, as when OwnDirectory fails; joining it would
    // search relative to the working directory, so only PATH is left.
    if (!directory.empty()) {
        for (const std::string_view relative : relatives) {
            const std::string candidate = Join(directory, relative, name);
            if (IsExecutableFile(candidate)) {
                return candidate;
            }
        }
    }
    const char* path = std::getenv("PATH");
    // An unset PATH is treated like an empty one, since a string_view must not be built from null.
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        // Moved on before the checks below, so that continue cannot repeat an entry. With
        // "/usr/bin::bin:/bin" only "/usr/bin" and "/bin" are tried, in that order.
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

} // namespace

std::string OwnDirectory()
{
    char buffer[4096];
    // readlink() adds no terminating null, so the string is built from the returned length.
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
    // From "/opt/x/lib", "../bin" gives "/opt/x/bin"; a program beside the caller comes before it.
    return FindProgram(directory, {".", "../bin"}, name);
}

std::string ProgramForLibrary(const std::string& libraryDirectory, const std::string& name)
{
    // Starts from the folder of a library instead of an executable, so the installed layout's way
    // from there to the programs is tried as a third folder, still before PATH.
    return FindProgram(libraryDirectory, {".", "../bin", pelrin::layout::BinDirFromLibrary}, name);
}

std::string LibraryFrom(const std::string& directory, const std::string& name)
{
    if (!directory.empty() && IsPlainName(name)) {
        for (const std::string_view relative : {".", "../lib", pelrin::layout::LibraryDirFromBin}) {
            const std::string candidate = Join(directory, relative, name);
            // Being readable is enough, because shared libraries are often installed without the
            // execute bit.
            if (access(candidate.c_str(), R_OK) == 0) {
                return candidate;
            }
        }
    }
    // Also reached for an empty directory or a name with a slash, which comes back unchanged. A
    // result without a slash therefore tells the caller that no file was found here.
    return name;
}

std::string Program(const std::string& name)
{
    return ProgramFrom(OwnDirectory(), name);
}

std::string Library(const std::string& name)
{
    return LibraryFrom(OwnDirectory(), name);
}

} // namespace locate
