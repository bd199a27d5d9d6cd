#include "cli/DataDirectory.h"

#include "core/ErrorText.h"

#include <cerrno>
#include <cstdlib>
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

bool MakeDataDirectory(const std::string& dataDir, std::string* error)
{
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
