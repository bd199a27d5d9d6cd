#include "platform/vsbsetup/DaemonInstaller.h"

#include "core/AtomicFile.h"
#include "core/MonotonicClock.h"
#include "core/ProgramLocator.h"
#include "platform/vsbsetup/ProgramRunner.h"
#include "platform/vspd/BusPaths.h"
#include "platform/vspd/ControlClient.h"
#include "platform/vspd/DaemonLauncher.h"

#include <cstdlib>
#include <unistd.h>

namespace vsbsetup {
namespace {

constexpr int CommandTimeoutMs = 15000;
constexpr int StartTimeoutMs = 10000;
constexpr const char* UnitName = "vspbusd.service";

bool DaemonAnswers(const vspd::BusPaths& paths)
{
    vspd::ControlReply reply;
    vspd::CallFailure failure;
    return vspd::SendRequest(paths, "ping\n", reply, failure, 2000) && reply.code == 0;
}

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

std::string UnitDirectory()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        return std::string(config) + "/systemd/user";
    }
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + "/.config/systemd/user" : std::string();
}

std::string UnitText(const std::string& program)
{
    std::string text = "[Unit]\n"
                       "Description=PELRIN virtual serial pair daemon\n"
                       "\n"
                       "[Service]\n"
                       "Type=simple\n"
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
            // 3: another daemon serves the directory already; retrying will not help.
            "RestartPreventExitStatus=3\n"
            "\n"
            "[Install]\n"
            "WantedBy=default.target\n";
    return text;
}

// True when a systemd user manager answers; then the service is installed there.
bool InstallUnit(const std::string& program, const vspd::BusPaths& paths, InstallReport& report)
{
    const std::string systemctl = locate::ProgramFrom({}, "systemctl");
    if (systemctl.empty() ||
        RunProgram({systemctl, "--user", "show-environment"}, CommandTimeoutMs) != 0) {
        report.steps.push_back("no systemd user manager: vspbusd is started directly");
        return false;
    }
    const std::string dir = UnitDirectory();
    std::string error;
    if (dir.empty() || !UnitSafe(program) || !vspd::EnsureOwnDirectory(dir, &error)) {
        report.steps.push_back("cannot install a user service (" +
                               (error.empty() ? std::string("unsuitable paths") : error) +
                               "): vspbusd is started directly");
        return false;
    }
    const std::string unitPath = dir + "/" + UnitName;
    if (!WriteFileAtomically(unitPath, UnitText(program), &error)) {
        report.steps.push_back("cannot write " + unitPath + ": " + error);
        return false;
    }
    report.steps.push_back("wrote " + unitPath);
    if (RunProgram({systemctl, "--user", "daemon-reload"}, CommandTimeoutMs) != 0 ||
        RunProgram({systemctl, "--user", "enable", "--now", UnitName}, CommandTimeoutMs) != 0) {
        report.steps.push_back("systemctl --user enable --now " + std::string(UnitName) +
                               " failed: vspbusd is started directly");
        return false;
    }
    report.steps.push_back("enabled and started the user service " + std::string(UnitName));
    const Deadline deadline(StartTimeoutMs);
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
    if (DaemonAnswers(paths)) {
        report.ok = true;
        report.summary = "vspbusd is running already";
        return report;
    }
    if (!vspd::StartDaemon(program, paths, StartTimeoutMs, &error) && !DaemonAnswers(paths)) {
        report.summary = "vspbusd could not be started: " + error + " (log: " + paths.logPath + ")";
        return report;
    }
    report.ok = true;
    report.summary = "vspbusd is running";
    return report;
}

} // namespace vsbsetup
