/*
 * Runs the service subcommand: it checks the operands, makes sure systemctl and a user manager are
 * there, and then hands the action to systemctl --user. Each systemctl run goes through one
 * helper, which adds the common arguments and the time limit. Checks that need no other program
 * come first, so a wrong name or an unknown port is refused before anything is started. Only
 * enable reads the port table and looks for the installed unit template. Where no service can be
 * had, the message names the foreground command to use instead.
 */
#include "cli/ServiceControl.h"

#include "cli/DataDirectory.h"
#include "cli/JsonText.h"
#include "cli/StoredPorts.h"
#include "core/InstallLayout.h"
#include "core/ProgramLocator.h"
#include "core/ProgramRun.h"
#include "platform/vspd/vspdport.h"
#include "protocols/locks/BridgeLock.h"
#include "vports/VComFile.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// The limit holds for one systemctl run, not for the command: an enable may make three runs
// (show-environment, link, enable), each with its own 30 seconds.
constexpr int SystemctlTimeoutMs = 30000;
// The instance names built in ServiceCommand have to fit this template name, otherwise enable
// would link one unit and start another.
constexpr char TemplateName[] = "pelrin-bridge@.service";

// The folders of units the user manager reads without being told.
constexpr const char* SearchedUnitFolders[] = {"/usr/lib/systemd/user",
                                               "/usr/local/lib/systemd/user"};

// The callers pass only what follows "--user": {"enable", "--now", unit} runs as systemctl --user
// enable --now unit. A result of 0 is what they take as success.
int Systemctl(const std::string& systemctl, std::vector<std::string> arguments,
              ProgramOutput output = ProgramOutput::Shown)
{
    arguments.insert(arguments.begin(), {systemctl, "--user"});
    return RunProgram(arguments, SystemctlTimeoutMs, output);
}

// The unit template installed beside this pelrinctl, empty in a build tree.
std::string InstalledTemplate()
{
    const std::string own = locate::OwnDirectory();
    if (own.empty()) {
        return {};
    }
    // Folding ".." as text keeps the path readable, as it is both linked and printed in messages.
    const std::filesystem::path path =
        (std::filesystem::path(own) / pelrin::layout::UserUnitDirFromBin / TemplateName)
            .lexically_normal();
    return access(path.c_str(), R_OK) == 0 ? path.string() : std::string();
}

// Both sides go through realpath, so a folder reached by a symbolic link still matches. A parent
// that cannot be resolved counts as not searched, which makes Enable link the template; a searched
// folder missing on this system is passed over.
bool InSearchedFolder(const std::string& unitPath)
{
    char folder[PATH_MAX];
    const std::string parent = std::filesystem::path(unitPath).parent_path().string();
    if (!realpath(parent.c_str(), folder)) {
        return false;
    }
    for (const char* searched : SearchedUnitFolders) {
        char real[PATH_MAX];
        if (realpath(searched, real) && std::string(real) == folder) {
            return true;
        }
    }
    return false;
}

int NoService(const Invocation& call, const std::string& why, const std::string& port)
{
    std::fprintf(stderr,
                 "%s: %s.\nRun the bridge in the foreground instead (for instance from a login "
                 "script):\n  pelrinctl bridge run %s\n",
                 call.name.c_str(), why.c_str(), port.c_str());
    return ExitFailure;
}

int Enable(const Invocation& call, const std::string& systemctl, const std::string& port,
           const std::string& unit)
{
    const std::string unitTemplate = InstalledTemplate();
    if (unitTemplate.empty()) {
        return NoService(call,
                         std::string("this pelrinctl has no ") + TemplateName +
                             " installed beside it (a build tree); the service needs an "
                             "installed PELRIN",
                         port);
    }
    // A prefix the manager does not search: the template is linked into the user's units.
    if (!InSearchedFolder(unitTemplate) && Systemctl(systemctl, {"link", unitTemplate}) != 0) {
        return Failed(call, "systemctl --user link " + unitTemplate + " failed");
    }
    // This has to follow the link: the instance can be enabled only once the manager finds its
    // template. A failure here leaves the link in place.
    if (Systemctl(systemctl, {"enable", "--now", unit}) != 0) {
        return Failed(call, "systemctl --user enable --now " + unit + " failed");
    }
    std::printf("%s: enabled and started; it starts with your user manager from now on.\n"
                "To run it at boot with nobody logged in, let your manager outlive your "
                "sessions:\n  loginctl enable-linger $USER\n",
                unit.c_str());
    return ExitSuccess;
}

} // namespace

int ServiceCommand(const Invocation& call)
{
    if (call.operands.size() != 2) {
        return Misused(call, "give enable, disable or status and one port NAME");
    }
    const std::string& action = call.operands[0];
    const std::string& port = call.operands[1];
    if (action != "enable" && action != "disable" && action != "status") {
        return Misused(call, "'" + action + "' is not enable, disable or status");
    }
    // The name becomes a unit instance: letters and digits only, so it can name no other
    // unit and carry no specifier.
    if (!VspdIsValidPortName(port.data(), port.size())) {
        return Misused(call, "'" + port + "' is not a port name (3 to 9 letters and digits)");
    }
    // The service's bridge runs the port of the default data directory: a port that is not
    // there would only fail and be started again, behind an enable that said it worked.
    const std::string dataDir = DefaultDataDirectory();
    PortTable table;
    if (action == "enable" && !LoadStoredPorts(call, dataDir, table)) {
        return ExitFailure;
    }
    // disable and status skip this test, so the service of a port already deleted from the table
    // can still be stopped or looked at.
    if (action == "enable" && !table.FindPortEntry(port)) {
        return Failed(call, port + " is not a port of " + DataFile(dataDir, PortTableFileName) +
                                "; add it with 'pelrinctl port add' first");
    }
    const std::string unit = BridgeServicePrefix + port + BridgeServiceSuffix;
    const std::string systemctl = locate::ProgramFrom({}, "systemctl");
    if (systemctl.empty()) {
        return NoService(call, "systemctl is not installed", port);
    }
    // A query that changes nothing, run only for its exit status. It separates a missing user
    // manager from a failure of the unit itself, which the later calls report.
    if (Systemctl(systemctl, {"show-environment"}, ProgramOutput::Discarded) != 0) {
        return NoService(call, "no systemd user manager answers (systemctl --user)", port);
    }
    if (action == "enable") {
        return Enable(call, systemctl, port, unit);
    }
    if (action == "disable") {
        if (Systemctl(systemctl, {"disable", "--now", unit}) != 0) {
            return Failed(call, "systemctl --user disable --now " + unit + " failed");
        }
        std::printf("%s: stopped and disabled\n", unit.c_str());
        return ExitSuccess;
    }
    // With --quiet the answer is the exit status alone, so any failure of a call reads as false. A
    // service that is enabled but stopped prints "active": false, "enabled": true and ends with
    // ExitFailure.
    if (call.json) {
        // The unit's two states for a script; 0 only while the service runs.
        const bool active =
            Systemctl(systemctl, {"is-active", "--quiet", unit}, ProgramOutput::Discarded) == 0;
        const bool enabled =
            Systemctl(systemctl, {"is-enabled", "--quiet", unit}, ProgramOutput::Discarded) == 0;
        std::printf("{\"port\": %s, \"unit\": %s, \"active\": %s, \"enabled\": %s}\n",
                    json::Quote(port).c_str(), json::Quote(unit).c_str(), active ? "true" : "false",
                    enabled ? "true" : "false");
        return active ? ExitSuccess : ExitFailure;
    }
    // status: systemctl's own report; 0 only while the service runs.
    return Systemctl(systemctl, {"status", "--no-pager", unit}) == 0 ? ExitSuccess : ExitFailure;
}
