#include "platform/vsbsetup/DaemonInstaller.h"

#include "core/AtomicFile.h"
#include "core/MonotonicClock.h"
#include "core/ProgramLocator.h"
#include "core/ProgramRun.h"
#include "platform/vsbsetup/UserUnit.h"
#include "platform/vspd/common/BusPaths.h"
#include "platform/vspd/common/ControlClient.h"
#include "platform/vspd/common/DaemonLauncher.h"
#include "protocols/pair/ControlProtocol.h"

#include <unistd.h>
#include <vector>

namespace vsbsetup {
namespace {

constexpr int CommandTimeoutMs = 15000;
constexpr int StartTimeoutMs = 10000;

bool DaemonAnswers(const vspd::BusPaths& paths)
{
    vspd::ControlReply reply;
    vspd::CallFailure failure;
    return vspd::SendRequest(paths, vspd::FormatRequest(vspd::PingRequest), reply, failure, 2000) &&
           reply.code == 0;
}

bool Systemctl(const std::string& systemctl, std::vector<std::string> arguments)
{
    // Puts the program and --user in front: {"daemon-reload"} runs as "systemctl --user
    // daemon-reload".
    arguments.insert(arguments.begin(), {systemctl, "--user"});
    return RunProgram(arguments, CommandTimeoutMs) == 0;
}

// An installed PELRIN ships its unit: a unit written earlier for a build tree would
// shadow it from the user's folder, so that one is stopped and removed first.
bool UseInstalledUnit(const std::string& systemctl, const std::string& unitPath,
                      InstallReport& report)
{
    const std::string dir = UserUnitDirectory();
    const std::string written = dir.empty() ? std::string() : dir + "/" + UnitName;
    std::string text;
    if (!written.empty() && ReadWholeFile(written, text) && IsBuildTreeUnit(text)) {
        (void)Systemctl(systemctl, {"disable", "--now", UnitName});
        if (unlink(written.c_str()) != 0 || !Systemctl(systemctl, {"daemon-reload"})) {
            report.steps.push_back("cannot remove the build tree's unit " + written);
            return false;
        }
        report.steps.push_back("removed the build tree's unit " + written);
    }
    // The full path names exactly the shipped file, where the bare unit name would go through
    // systemd's search order.
    if (!Systemctl(systemctl, {"enable", "--now", unitPath})) {
        report.steps.push_back("systemctl --user enable --now " + unitPath +
                               " failed: vspbusd is started directly");
        return false;
    }
    report.steps.push_back("enabled and started the installed user service " + unitPath);
    return true;
}

// A vspbusd in a build tree has no unit of its own: one is written for it.
bool WriteBuildTreeUnit(const std::string& systemctl, const std::string& program,
                        InstallReport& report)
{
    const std::string dir = UserUnitDirectory();
    const std::string text = BuildTreeUnitText(program);
    std::string error;
    // The checks stop at the first failure, so error stays empty when dir or text was the empty
    // one; the message then says "unsuitable paths".
    if (dir.empty() || text.empty() || !vspd::EnsureOwnDirectory(dir, &error)) {
        report.steps.push_back("cannot install a user service (" +
                               (error.empty() ? std::string("unsuitable paths") : error) +
                               "): vspbusd is started directly");
        return false;
    }
    const std::string unitPath = dir + "/" + UnitName;
    if (!WriteFileAtomically(unitPath, text, &error)) {
        report.steps.push_back("cannot write " + unitPath + ": " + error);
        return false;
    }
    report.steps.push_back("wrote " + unitPath);
    // The reload comes first so that the manager reads the file just written, not a unit of that
    // name it loaded earlier.
    if (!Systemctl(systemctl, {"daemon-reload"}) ||
        !Systemctl(systemctl, {"enable", "--now", UnitName})) {
        report.steps.push_back("systemctl --user enable --now " + std::string(UnitName) +
                               " failed: vspbusd is started directly");
        return false;
    }
    report.steps.push_back("enabled and started the user service " + std::string(UnitName));
    return true;
}

// True when a systemd user manager answers and runs the service.
bool InstallUnit(const std::string& program, const vspd::BusPaths& paths, InstallReport& report)
{
    const std::string systemctl = locate::ProgramFrom({}, "systemctl");
    // show-environment changes nothing, which makes it a harmless probe for a user manager that
    // can be reached.
    if (systemctl.empty() || !Systemctl(systemctl, {"show-environment"})) {
        report.steps.push_back("no systemd user manager: vspbusd is started directly");
        return false;
    }
    const std::string installed = InstalledUnitPath();
    // Both arms are negated, so the condition is true when the setup failed. An empty installed
    // path selects the written unit.
    if (installed.empty() ? !WriteBuildTreeUnit(systemctl, program, report)
                          : !UseInstalledUnit(systemctl, installed, report)) {
        return false;
    }
    const Deadline deadline(StartTimeoutMs);
    // The ping comes before the deadline check, so at least one is sent, and an answer on the last
    // pass still counts.
    while (!DaemonAnswers(paths)) {
        if (deadline.Passed()) {
            report.steps.push_back("the service did not answer: vspbusd is started directly");
            return false;
        }
        usleep(50 * 1000);
    }
    return true;
}

} // namespace

InstallReport InstallDaemon()
{
    InstallReport report;
    vspd::BusPaths paths;
    std::string error;
    // The chain stops at the first step that fails, so error holds that step's reason. report.ok
    // starts false, which makes each early return a failure.
    if (!vspd::ResolveBusPaths(paths, &error) || !vspd::EnsureOwnDirectory(paths.vcomDir, &error) ||
        !vspd::EnsureOwnDirectory(paths.stateDir, &error)) {
        report.summary = error;
        return report;
    }
    report.steps.push_back("port directory " + paths.vcomDir);
    report.steps.push_back("state directory " + paths.stateDir);
    const std::string program = locate::Program("vspbusd");
    if (program.empty()) {
        report.summary = "vspbusd not found beside vsbsetup or on PATH";
        return report;
    }
    report.steps.push_back("daemon " + program);

    if (InstallUnit(program, paths, report)) {
        report.ok = true;
        report.summary = "vspbusd runs as a systemd user service";
        return report;
    }
    // Catches a daemon started outside systemd, or a service that began to answer just after the
    // wait ended, before a second one is launched.
    if (DaemonAnswers(paths)) {
        report.ok = true;
        report.summary = "vspbusd is running already";
        return report;
    }
    // A failed start is forgiven if a daemon answers after all, for example one that another
    // process started in the meantime.
    if (!vspd::StartDaemon(program, paths, StartTimeoutMs, &error) && !DaemonAnswers(paths)) {
        report.summary = "vspbusd could not be started: " + error + " (log: " + paths.logPath + ")";
        return report;
    }
    report.ok = true;
    report.summary = "vspbusd is running";
    return report;
}

} // namespace vsbsetup
