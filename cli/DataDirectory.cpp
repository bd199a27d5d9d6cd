/*
 * Finds, checks, creates and locks the folder that holds the data files, and reports what loading
 * one of them met. Commands that only read use CheckDataDirectory; those that change files take
 * the lock, which must outlive their work. Most failures are turned into a message for the call
 * here, with the exit status handed back through a pointer that is set only on false;
 * MakeDataDirectory leaves the message to its caller.
 */
#include "cli/DataDirectory.h"

#include "core/ErrorText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

std::string DefaultDataDirectory()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') {
        return std::string(dataHome) + "/pelrin";
    }
    const char* home = std::getenv("HOME");
    // Without an absolute HOME the password database decides, and without an entry there the root
    // does, giving //.local/share/pelrin, which Linux takes as the path with one slash.
    if (!home || home[0] != '/') {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : "/";
    }
    return std::string(home) + "/.local/share/pelrin";
}

std::string DataFile(const std::string& dataDir, const char* name)
{
    return dataDir + "/" + name;
}

bool CheckDataDirectory(const Invocation& call, int* status)
{
    // Compared as text: the default folder spelled another way is checked like any other.
    if (call.dataDir == DefaultDataDirectory()) {
        return true;
    }
    struct stat info
    {
    };
    const std::string what = "--data-dir " + call.dataDir + ": ";
    if (stat(call.dataDir.c_str(), &info) != 0) {
        // Saved at once, since building the message could change errno. ENOTDIR means that a part
        // of the path above is not a folder.
        const int code = errno;
        *status = code == ENOENT || code == ENOTDIR ? Refused(call, what + "no such folder")
                                                    : Failed(call, what + std::strerror(code));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *status = Refused(call, what + "not a folder");
        return false;
    }
    // Reading lists the folder and the execute right reaches the files in it; writing is not asked
    // for.
    if (access(call.dataDir.c_str(), R_OK | X_OK) != 0) {
        *status = Failed(call, what + std::strerror(errno));
        return false;
    }
    return true;
}

bool MakeDataDirectory(const std::string& dataDir, std::string* error)
{
    // Works from the top down, as mkdir makes one level only. For /a/b the first slash found from
    // index 1 is at 2, so /a is made, then the search ends and /a/b is made whole. Starting at 1
    // skips the root. EEXIST is no failure, as the upper folders are usually there.
    for (std::size_t end = dataDir.find('/', 1);; end = dataDir.find('/', end + 1)) {
        const std::string folder = dataDir.substr(0, end);
        if (!folder.empty() && mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            return FailErrno(error, folder);
        }
        if (end == std::string::npos) {
            return true;
        }
    }
}

bool ReportLoad(const Invocation& call, const char* fileName, const DataFileLoad& load)
{
    // A missing file is no error, and one that is too large goes on to the damage check below.
    if (load.read != FileRead::Read && load.read != FileRead::Missing &&
        load.read != FileRead::TooLarge) {
        Failed(call, load.readError);
        return false;
    }
    // Damage is only told, and the result stays true, so the caller goes on with what could be
    // kept.
    if (load.Damaged()) {
        std::string line = std::string(fileName) +
                           " is damaged: " + std::to_string(load.faults.size()) +
                           " faults, what they held is left out";
        line += load.keptAs.empty() ? "; keeping a copy failed: " + load.keepError
                                    : "; the file is kept as " + load.keptAs;
        std::fprintf(stderr, "%s: %s\n", call.name.c_str(), line.c_str());
    }
    return true;
}

bool LockDataDirectory(const Invocation& call, const char* windowAdvice, DataDirectoryLock& lock,
                       int* status)
{
    DataDirectoryHolder holder;
    std::string error;
    switch (lock.Take(call.dataDir, "pelrinctl", &holder, &error)) {
    case DataDirectoryLock::Outcome::Taken:
        return true;
    case DataDirectoryLock::Outcome::Failed:
        *status = Failed(call, error);
        return false;
    case DataDirectoryLock::Outcome::Busy:
        break;
    }
    // The pid is left out when it is not known. A window as holder gets windowAdvice; any other
    // holder is named by its program, or as another program if that is empty.
    const std::string pid = holder.pid > 0 ? " (pid " + std::to_string(holder.pid) + ")" : "";
    *status =
        Failed(call, holder.program == WindowProgram
                         ? "a PELRIN window" + pid + " uses the data directory " + call.dataDir +
                               "; " + windowAdvice + " or close it first; nothing was changed"
                         : "the data directory " + call.dataDir + " is being changed by " +
                               (holder.program.empty() ? "another program" : holder.program) + pid +
                               "; nothing was changed");
    return false;
}
