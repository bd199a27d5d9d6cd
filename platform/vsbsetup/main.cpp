// vsbsetup: installs and starts the virtual serial pair daemon for this user and tells
// the user how it went, in a message box when there is a display and the window's package
// brings the box (vsbsetup-dialog), else on stdout. Qt-free, so headless hosts have it.
#include "core/CommandLine.h"
#include "core/InstallLayout.h"
#include "core/InterfaceLanguage.h"
#include "core/ProgramLocator.h"
#include "core/Version.h"
#include "platform/vsbsetup/DaemonInstaller.h"
#include "platform/vsbsetup/Headline.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* Usage =
    "Usage: vsbsetup [options]\n"
    "Installs the virtual serial pair daemon vspbusd for the current user: prepares the\n"
    "port directory ($VCOM_DIR) and the state directory ($VSPD_STATE_DIR), installs and\n"
    "starts a systemd user service where the user's systemd runs, and otherwise starts\n"
    "vspbusd directly. It writes only inside the user's own directories.\n"
    "\n"
    "The result is shown in a message box when a display is available (and the desktop\n"
    "program is installed), and printed on standard output otherwise or with --no-gui.\n"
    "Exit status 0 on success, 1 on failure. The headline is in the language of --lang,\n"
    "else of $PELRIN_LANG, else of the locale (as the window's); the steps are the\n"
    "system's own words.\n"
    "\n"
    "Options:\n"
    "  --no-gui         Print the result instead of showing it.\n"
    "  --lang LANGUAGE  The headline's language, en or zh.\n"
    "  -h, --help       Show this text.\n"
    "  --version        Show the version.\n";

enum Key
{
    NoGui = 1,
    Lang,
};

bool HaveDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty does not count as a display.
        if (value && *value) {
            return true;
        }
    }
    return false;
}

// The message box of the window's package, where the layout puts it beside our programs.
std::string DialogProgram()
{
    const std::string path = locate::OwnDirectory() + "/" + pelrin::layout::LibexecDirFromBin +
                             "/pelrin/vsbsetup-dialog";
    return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

// True when the box was shown and closed; false when there is none to show it in.
bool ShowInDialog(const std::string& program, bool ok, pelrin::Language language,
                  const std::string& details)
{
    const std::string outcome = ok ? "ok" : "failed";
    const std::string lang = pelrin::LanguageName(language);
    const std::string headline = vsbsetup::Headline(ok, language);
    std::array<char*, 6> argv = {
        const_cast<char*>(program.c_str()), const_cast<char*>(outcome.c_str()),
        const_cast<char*>(lang.c_str()),    const_cast<char*>(headline.c_str()),
        const_cast<char*>(details.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    static const option options[] = {
        {"no-gui", no_argument, nullptr, NoGui},
        {"lang", required_argument, nullptr, Lang},
    };
    bool gui = true;
    std::optional<pelrin::Language> language;
    std::vector<std::string> operands;
    std::string error;
    cmdline::Outcome outcome = cmdline::Parse(
        argc, argv, options,
        [&](int key, const char* value, std::string* why) {
            if (key == NoGui) {
                gui = false;
                return true;
            }
            language = pelrin::ParseLanguage(value);
            if (!language) {
                *why = std::string("--lang takes en or zh, not ") + value;
                return false;
            }
            return true;
        },
        operands, &error);
    if (outcome == cmdline::Outcome::Run && !operands.empty()) {
        outcome = cmdline::Outcome::Error;
        error = "unexpected " + operands.front();
    }
    if (outcome != cmdline::Outcome::Run) {
        return cmdline::Answer(outcome, "vsbsetup", Usage, error);
    }
    const pelrin::Language chosen = language.value_or(pelrin::LanguageFromEnvironment());

    const vsbsetup::InstallReport report = vsbsetup::InstallDaemon();
    std::string details = report.summary + "\n";
    for (const auto& step : report.steps) {
        details += "  " + step + "\n";
    }
    const std::string dialog = gui && HaveDisplay() ? DialogProgram() : std::string();
    if (dialog.empty() || !ShowInDialog(dialog, report.ok, chosen, details)) {
        std::printf("%s\n%s", vsbsetup::Headline(report.ok, chosen), details.c_str());
    }
    return report.ok ? 0 : 1;
}
