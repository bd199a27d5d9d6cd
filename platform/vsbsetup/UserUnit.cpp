#include "platform/vsbsetup/UserUnit.h"

#include "core/InstallLayout.h"
#include "core/ProgramLocator.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace vsbsetup {
namespace {

// The first line of every unit written for a build tree, by which it is recognised later.
constexpr const char* BuildTreeMark =
    "# Written by vsbsetup for a vspbusd in a build tree; an installed PELRIN ships its own.\n";

// A value systemd takes literally in ExecStart= and Environment=: no spaces, quotes,
// backslashes or '%' specifiers.
bool UnitSafe(const std::string& value)
{
    if (value.empty()) {
        return false;
    }
    for (const char c : value) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '_' || c == '-' ||
                           c == '+' || c == ',' || c == ':';
        if (!plain) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string InstalledUnitPath()
{
    const std::string own = locate::OwnDirectory();
    if (own.empty()) {
        return {};
    }
    const std::string path =
        (std::filesystem::path(own) / pelrin::layout::UserUnitDirFromBin / UnitName)
            .lexically_normal()
            .string();
    return access(path.c_str(), R_OK) == 0 ? path : std::string();
}

std::string UserUnitDirectory()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        return std::string(config) + "/systemd/user";
    }
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + "/.config/systemd/user" : std::string();
}

std::string BuildTreeUnitText(const std::string& program)
{
    if (!UnitSafe(program)) {
        return {};
    }
    std::string text = std::string(BuildTreeMark) +
                       "[Unit]\n"
                       "Description=PELRIN virtual serial pair daemon\n"
                       "\n"
                       "[Service]\n"
                       // As the shipped unit: its notices keep the pairs' ptys in the
                       // descriptor store, so open ports outlive a crash and the restart.
                       "Type=notify\n"
                       "NotifyAccess=main\n"
                       "FileDescriptorStoreMax=1024\n"
                       "ExecStart=" +
                       program + "\n";
    // The port directory the user chose now is the one the service keeps serving.
    for (const char* name : {"VCOM_DIR", "VSPD_STATE_DIR"}) {
        const char* value = std::getenv(name);
        if (value && UnitSafe(value)) {
            text += std::string("Environment=") + name + "=" + value + "\n";
        }
    }
    text += "Restart=on-failure\n"
            "RestartSec=0\n"
            // 3: another daemon serves the directory already; retrying will not help.
            "RestartPreventExitStatus=3\n"
            "\n"
            "[Install]\n"
            "WantedBy=default.target\n";
    return text;
}

bool IsBuildTreeUnit(const std::string& text)
{
    return text.rfind(BuildTreeMark, 0) == 0;
}

} // namespace vsbsetup
