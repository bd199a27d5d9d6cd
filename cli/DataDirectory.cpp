#include "cli/DataDirectory.h"

#include <cstdlib>
#include <pwd.h>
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
