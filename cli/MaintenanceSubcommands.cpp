/*
 * Carries out three subcommands on one device: storing a local name for it, restarting it and
 * changing its login password. Each goes through FindOperand to reach the device, acts through
 * devops and tells the result with Report. A failure is printed where it is found, and its exit
 * status is passed up to be returned. The table at the end ties each handler to its command word,
 * usage text and options.
 */
#include "cli/DataDirectory.h"
#include "cli/DeviceConfiguration.h"
#include "cli/DeviceLookup.h"
#include "cli/DeviceSettingsCalls.h"
#include "cli/JsonText.h"
#include "cli/PasswordInput.h"
#include "cli/Subcommand.h"
#include "devices/DeviceNameTable.h"
#include "devices/DeviceOperations.h"
#include "devices/DeviceRules.h"

#include <array>
#include <cstdio>
#include <unistd.h>

namespace {

// The DEVICE operand checked, the configuration checked, then the device found.
int FindOperand(const Invocation& call, DeviceEntry* entry)
{
    // The checks that need no network come first, so a mistyped operand is reported before
    // anything is sent. The caller must have made sure that operands[0] exists.
    std::string error;
    if (!lookup::CheckDeviceText(call.operands[0], &error)) {
        return Misused(call, error);
    }
    int status = ExitSuccess;
    if (!CheckDeviceConfiguration(call, &status)) {
        // The problems are already printed and status is set, so nothing is added here.
        return status;
    }
    if (!lookup::FindDevice(call.operands[0], call.timeoutMs, entry, &error)) {
        return Unanswered(call, error);
    }
    return ExitSuccess;
}

// "{"mac": ..., "answered-from": ..., <more>}" or the text line, on standard output.
void Report(const Invocation& call, const DeviceEntry& entry, const std::string& jsonMembers,
            const std::string& line)
{
    // jsonMembers is pasted in as it stands: it has to begin with a comma, and any string in it
    // must already be quoted for JSON.
    if (call.json) {
        std::printf("{\"mac\": %s, \"answered-from\": %s%s}\n",
                    json::Quote(lookup::MacOf(entry)).c_str(),
                    json::Quote(lookup::IpOf(entry)).c_str(), jsonMembers.c_str());
    } else {
        std::printf("%s: %s\n", lookup::MacOf(entry).c_str(), line.c_str());
    }
}

// Works from the cheapest check to the last write: operands, data directory and its lock, device,
// then the table. The name is stored only on this computer, but the device still has to answer,
// because its entry supplies the MAC text the name is filed under.
int Name(const Invocation& call)
{
    if (call.operands.size() != 2) {
        return Misused(call, "give a DEVICE and its name (\"\" for none)");
    }
    const std::string& text = call.operands[1];
    std::string error;
    // FindOperand checks this again; doing it here refuses a bad DEVICE before a directory is made
    // or a lock is taken.
    if (!lookup::CheckDeviceText(call.operands[0], &error)) {
        return Misused(call, error);
    }
    if (const auto rule = devrules::CheckName(text)) {
        return Misused(call, "the name " + devrules::TextRuleText(*rule, DeviceNameMaxBytes));
    }
    // A window keeps the names it loaded and saves them all: one stored behind its back
    // would be lost at its next save.
    if (!MakeDataDirectory(call.dataDir, &error)) {
        return Failed(call, error);
    }
    int status = ExitSuccess;
    // Declared at function level so that it lives until the return and spans the search, the load
    // and the save.
    DataDirectoryLock lock;
    if (!LockDataDirectory(call, "name the device there", lock, &status)) {
        return status;
    }
    DeviceEntry entry{};
    status = FindOperand(call, &entry);
    if (status != ExitSuccess) {
        return status;
    }
    const std::string path = DataFile(call.dataDir, DeviceNameFileName);
    DeviceNameTable names;
    // Saving writes a whole table, so after a failed load it would replace the file's names with
    // an incomplete set. The subcommand stops here instead.
    if (!ReportLoad(call, DeviceNameFileName, names.LoadDeviceNames(path))) {
        return Failed(call, "the name was not saved; " + path + " keeps what it holds");
    }
    std::optional<devrules::TextRule> refused;
    if (!devops::SaveName(names, lookup::MacOf(entry), text, path, &refused, &error)) {
        return Failed(call, "the name was not saved: " + error);
    }
    // The JSON form quotes the name, the text line shows it as typed.
    Report(call, entry, ", \"name\": " + json::Quote(text), "named \"" + text + "\"");
    return ExitSuccess;
}

int Restart(const Invocation& call)
{
    if (call.operands.size() != 1) {
        return Misused(call, "give one DEVICE");
    }
    DeviceEntry entry{};
    if (const int status = FindOperand(call, &entry); status != ExitSuccess) {
        return status;
    }
    // A false result does not say whether the device refused or was silent; TurnedDown finds out
    // and picks the status.
    if (!devops::Restart(entry)) {
        std::string error;
        const int status = settingscalls::TurnedDown(entry, call.operands[0], "restarting", &error);
        return Ended(call, error, status);
    }
    Report(call, entry, ", \"restarting\": true", "restarting");
    return ExitSuccess;
}

// The old password, the new one and, when given, its confirmation: typed at the terminal,
// or the lines of the password file, or of standard input ("-", or no option while
// standard input is no terminal).
int ReadPasswords(const Invocation& call, std::vector<SecretText>* typed)
{
    std::string error;
    // Descriptor 0 is standard input. With no option and a pipe on it this is true; with no option
    // at a terminal it is false, and the prompts below are used; with a file name it is false as
    // well, and the file is read.
    const bool fromInput = call.passwordFile == "-" || (call.passwordFile.empty() && !isatty(0));
    if (!fromInput && call.passwordFile.empty()) {
        if (!ReadFromTerminal({"Old password: ", "New password: ", "Confirm the new password: "},
                              typed, &error)) {
            return Failed(call, error);
        }
        return ExitSuccess;
    }
    // At least two lines are needed and at most three are taken, the third being the confirmation.
    const PasswordSource source = fromInput ? ReadFromStandardInput(2, 3, typed, &error)
                                            : ReadFromFile(call.passwordFile, 2, 3, typed, &error);
    switch (source) {
    case PasswordSource::Read:
        return ExitSuccess;
    case PasswordSource::Unreadable:
        return Failed(call, error);
    case PasswordSource::TooFew:
        return Refused(call, error + " (the old password, the new one and, if you like, the "
                                     "new one again); nothing was changed");
    }
    // Reached only by a result outside the three cases.
    return ExitFailure;
}

// Everything that can be settled locally comes before the device is contacted: the operand, the
// reading of the passwords, their rules and the confirmation. A mistake in any of them therefore
// leaves the device untouched.
int Passwd(const Invocation& call)
{
    if (call.operands.size() != 1) {
        return Misused(call, "give one DEVICE");
    }
    std::string error;
    // Checked ahead of FindOperand so that nobody types passwords for a DEVICE that is going to be
    // refused.
    if (!lookup::CheckDeviceText(call.operands[0], &error)) {
        return Misused(call, error);
    }
    std::vector<SecretText> typed;
    if (const int status = ReadPasswords(call, &typed); status != ExitSuccess) {
        return status;
    }
    // Indexed in step with typed, which holds two or three texts in this order.
    const char* what[] = {"the old password", "the new password", "the confirmation"};
    for (std::size_t i = 0; i < typed.size(); ++i) {
        if (const auto rule = devrules::CheckPassword(typed[i].Text())) {
            return Misused(call, std::string(what[i]) + " " +
                                     devrules::TextRuleText(*rule, DevicePasswordMaxBytes));
        }
    }
    SecretText oldPassword;
    SecretText newPassword;
    // The device works with GBK, so both passwords are converted; the rules above and the
    // comparison below use the text as typed.
    oldPassword.Text() = devrules::ToGbk(typed[0].Text());
    newPassword.Text() = devrules::ToGbk(typed[1].Text());
    // The terminal asks for all three texts, but a file or standard input may give only two, and
    // then there is nothing to compare.
    if (typed.size() == 3 && typed[1].Text() != typed[2].Text()) {
        return Refused(call, "the new password and its confirmation differ; nothing was changed");
    }
    DeviceEntry entry{};
    if (const int status = FindOperand(call, &entry); status != ExitSuccess) {
        return status;
    }
    // The outcomes separate a device that could not be read from a wrong old password and from a
    // write that failed, since each calls for another message or status.
    switch (devops::ChangePassword(entry, oldPassword.Text(), newPassword.Text())) {
    case devops::PasswordOutcome::Changed:
        Report(call, entry, ", \"password-changed\": true", "password changed");
        return ExitSuccess;
    case devops::PasswordOutcome::NotRead:
        return Unanswered(call, "reading the device's password failed: the device did not answer");
    case devops::PasswordOutcome::WrongPassword:
        return Failed(call, "the old password is wrong; nothing was changed");
    case devops::PasswordOutcome::NotWritten: {
        // The write failed after the old password was accepted, so the device is asked whether it
        // still answers.
        const int status =
            settingscalls::TurnedDown(entry, call.operands[0], "changing the password", &error);
        return Ended(call, error, status);
    }
    }
    // Reached only by an outcome outside the four cases.
    return ExitFailure;
}

// The option mask and the usage text of an entry are independent, so an option added to one has to
// be added to the other.
const std::array Subcommands{
    Subcommand{"name",
               "Usage: pelrinctl name DEVICE TEXT [--json] [--data-dir DIR] [--timeout MS]\n"
               "Gives the device the local name the window shows (at most 15 bytes in GBK, no\n"
               "control characters), kept in namecom.inf of the data directory (default\n"
               "$XDG_DATA_HOME/pelrin). Refused while a window uses the data directory.\n"
               "  --json  print {\"mac\", \"answered-from\", \"name\"}\n",
               JsonOption | DataDirOption | TimeoutOption, Name},
    Subcommand{"restart",
               "Usage: pelrinctl restart DEVICE [--json] [--timeout MS]\n"
               "Restarts the device; its stored settings take effect.\n"
               "  --json  print {\"mac\", \"answered-from\", \"restarting\": true}\n",
               JsonOption | TimeoutOption, Restart},
    Subcommand{"passwd",
               "Usage: pelrinctl passwd DEVICE [--password-file FILE] [--json] [--timeout MS]\n"
               "Changes the device's login password (at most 16 bytes in GBK). The old\n"
               "password, the new one and, optionally, the new one again are typed at the\n"
               "terminal without echo, or are the first lines of FILE, or of standard input\n"
               "when FILE is \"-\" or standard input is no terminal; never on the command\n"
               "line. The device's password is read and compared with the old one before\n"
               "the new one is sent.\n"
               "  --json  print {\"mac\", \"answered-from\", \"password-changed\": true}\n",
               JsonOption | PasswordFileOption | TimeoutOption, Passwd},
};

} // namespace

std::span<const Subcommand> MaintenanceSubcommands()
{
    // The span views an array with static storage, so it stays valid for the whole run.
    return Subcommands;
}
