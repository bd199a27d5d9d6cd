/*
 * Carries out the pelrinctl subcommands that name a device, restart it or change its password, and
 * lists them in a table with their usage text, options and handler. Each handler checks its
 * operands, finds the device with lookup::FindDevice, acts on the entry that gave and returns an
 * exit status. Arguments in the wrong form end in Misused; a search, device or file that fails
 * ends in Failed. Name changes a file in the data directory under a lock, while Restart and Passwd
 * talk to the device.
 */
#include "cli/DataDirectory.h"
#include "cli/DeviceLookup.h"
#include "cli/PasswordInput.h"
#include "cli/Subcommand.h"
#include "core/GbkText.h"
#include "devices/DeviceNameTable.h"
#include "devices/DeviceRecords.h"
#include "platform/setting/setting.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string.h>

namespace {

// The window's timeouts of the maintenance calls.
constexpr std::int32_t ResetTimeoutMs = 1000;
// Fixed, so --timeout governs the search for the device but not the reset or the two password
// calls.
constexpr std::int32_t PasswordTimeoutMs = 2000;

// A text the window's fields would take: GBK only, at most maxBytes of it.
bool CheckGbkText(const Invocation& call, const std::string& what, const std::string& utf8,
                  std::size_t maxBytes, int* status)
{
    // Comes before the conversion below, so the length is measured only on text that GBK can hold.
    // The status is written only when the result is false.
    if (!gbk::FitsGbk(utf8)) {
        *status = Misused(call, what + " holds characters that GBK cannot store");
        return false;
    }
    // The limit counts converted bytes: a common Chinese character takes three in UTF-8 but two in
    // GBK, so seven of them (14 bytes) fit a 15-byte name and eight do not.
    if (gbk::FromUtf8(utf8).size() > maxBytes) {
        *status = Misused(call, what + " is longer than the " + std::to_string(maxBytes) +
                                    " bytes it has in GBK");
        return false;
    }
    return true;
}

// Loads the whole names table, changes one entry and writes the table back, with the lock in scope
// from before the load until after the save.
int Name(const Invocation& call)
{
    if (call.operands.size() != 2) {
        return Misused(call, "give a DEVICE and its name (\"\" for none)");
    }
    const std::string& text = call.operands[1];
    std::string error;
    if (!lookup::CheckDeviceText(call.operands[0], &error)) {
        return Misused(call, error);
    }
    int status = ExitSuccess;
    if (!CheckGbkText(call, "the name", text, DeviceNameMaxBytes, &status)) {
        return status;
    }
    // A window keeps the names it loaded and saves them all: one stored behind its back
    // would be lost at its next save.
    if (!MakeDataDirectory(call.dataDir, &error)) {
        return Failed(call, error);
    }
    DataDirectoryLock lock;
    if (!LockDataDirectory(call, "name the device there", lock, &status)) {
        return status;
    }
    DeviceEntry entry{};
    if (!lookup::FindDevice(call.operands[0], call.timeoutMs, &entry, &error)) {
        return Failed(call, error);
    }
    const std::string path = DataFile(call.dataDir, DeviceNameFileName);
    // After a failed load nothing is saved, since writing this table would drop the names that the
    // load did not bring in.
    DeviceNameTable names;
    if (!ReportLoad(call, DeviceNameFileName, names.LoadDeviceNames(path))) {
        return Failed(call, "the name was not saved; " + path + " keeps what it holds");
    }
    // Keyed by the MAC of the device found, not by the operand as typed, and stored in GBK; the
    // line printed below uses the UTF-8 text.
    names.StoreDeviceName(lookup::MacOf(entry), gbk::FromUtf8(text));
    if (!names.SaveDeviceNames(path, &error)) {
        return Failed(call, "the name was not saved: " + error);
    }
    std::printf("%s: named \"%s\"\n", lookup::MacOf(entry).c_str(), text.c_str());
    return ExitSuccess;
}

int Restart(const Invocation& call)
{
    if (call.operands.size() != 1) {
        return Misused(call, "give one DEVICE");
    }
    std::string error;
    if (!lookup::CheckDeviceText(call.operands[0], &error)) {
        return Misused(call, error);
    }
    DeviceEntry entry{};
    if (!lookup::FindDevice(call.operands[0], call.timeoutMs, &entry, &error)) {
        return Failed(call, error);
    }
    // A result of 0 is taken as no answer. After any other result nothing here waits for the
    // device to come back, so the output says only "restarting".
    if (ResetConverter(&entry, 1, ResetTimeoutMs) == 0) {
        return Failed(call,
                      "restarting " + call.operands[0] + " failed: the device did not answer");
    }
    std::printf("%s: restarting\n", lookup::MacOf(entry).c_str());
    return ExitSuccess;
}

// The device password's 17-byte buffer, wiped when it goes.
struct PasswordBuffer
{
    // One byte more than the longest password, so a full 16 bytes still have a zero after them.
    char bytes[DevicePasswordMaxBytes + 1] = {};
    // Runs on each return from Passwd once the buffer exists. The optimizer may drop a plain
    // memset on a dying object, but not explicit_bzero.
    ~PasswordBuffer() { explicit_bzero(bytes, sizeof bytes); }
};

// The three texts are read, checked and compared before the device is searched for, so a slip in
// typing never gets as far as FindDevice. The new password goes out only after the device's own
// was read and matched.
int Passwd(const Invocation& call)
{
    if (call.operands.size() != 1) {
        return Misused(call, "give one DEVICE");
    }
    std::string error;
    if (!lookup::CheckDeviceText(call.operands[0], &error)) {
        return Misused(call, error);
    }
    std::vector<SecretText> typed;
    // Both ways give exactly three texts in the same order, or false, so the indexes 0 to 2 below
    // are valid.
    const bool read =
        call.passwordFile.empty()
            ? ReadFromTerminal({"Old password: ", "New password: ", "Confirm the new password: "},
                               &typed, &error)
            : ReadFromFile(call.passwordFile, 3, &typed, &error);
    if (!read) {
        return Failed(call, error);
    }
    int status = ExitSuccess;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char* what[] = {"the old password", "the new password", "the confirmation"};
        if (!CheckGbkText(call, what[i], typed[i].Text(), DevicePasswordMaxBytes, &status)) {
            return status;
        }
    }
    // The GBK copies are SecretText too, so their destructors wipe them on each way out.
    SecretText oldPassword;
    SecretText newPassword;
    SecretText confirmation;
    oldPassword.Text() = gbk::FromUtf8(typed[0].Text());
    newPassword.Text() = gbk::FromUtf8(typed[1].Text());
    confirmation.Text() = gbk::FromUtf8(typed[2].Text());
    if (newPassword.Text() != confirmation.Text()) {
        return Failed(call, "the new password and its confirmation differ; nothing was changed");
    }
    DeviceEntry entry{};
    if (!lookup::FindDevice(call.operands[0], call.timeoutMs, &entry, &error)) {
        return Failed(call, error);
    }
    PasswordBuffer buffer;
    if (GetConvPassword(&entry, buffer.bytes, sizeof buffer.bytes, 1, PasswordTimeoutMs) == 0) {
        return Failed(call, "reading the device's password failed: the device did not answer");
    }
    // The check happens here, as in the window: the device's password against the old one.
    if (gbk::FieldText(buffer.bytes, sizeof buffer.bytes) != oldPassword.Text()) {
        return Failed(call, "the old password is wrong; nothing was changed");
    }
    // Without this a shorter new password would keep the old one's tail: 5 bytes copied over 16
    // would leave bytes 5 to 15. The copy fits, since CheckGbkText held the new password to 16
    // bytes, and at least one zero follows it.
    explicit_bzero(buffer.bytes, sizeof buffer.bytes);
    std::memcpy(buffer.bytes, newPassword.Text().data(), newPassword.Text().size());
    if (SetConvPassword(&entry, buffer.bytes, 1, PasswordTimeoutMs) == 0) {
        return Failed(call, "changing the password failed: the device did not answer");
    }
    std::printf("%s: password changed\n", lookup::MacOf(entry).c_str());
    return ExitSuccess;
}

// The array's size follows from its entries, so a new one needs no count changed. Each entry's
// mask names the options it takes.
const std::array Subcommands{
    Subcommand{"name",
               "Usage: pelrinctl name DEVICE TEXT [--data-dir DIR] [--timeout MS]\n"
               "Gives the device the local name the window shows (at most 15 bytes in GBK),\n"
               "kept in namecom.inf of the data directory (default $XDG_DATA_HOME/pelrin).\n"
               "Refused while a window uses the data directory.\n",
               DataDirOption | TimeoutOption, Name},
    Subcommand{"restart",
               "Usage: pelrinctl restart DEVICE [--timeout MS]\n"
               "Restarts the device; its stored settings take effect.\n",
               TimeoutOption, Restart},
    Subcommand{"passwd",
               "Usage: pelrinctl passwd DEVICE [--password-file FILE] [--timeout MS]\n"
               "Changes the device's login password (at most 16 bytes in GBK). The old\n"
               "password, the new one and its confirmation are typed at the terminal without\n"
               "echo, or are the first three lines of FILE; never on the command line. The\n"
               "device's password is read and compared with the old one before the new one\n"
               "is sent.\n",
               PasswordFileOption | TimeoutOption, Passwd},
};

} // namespace

// The span refers to the array above, which lives as long as the program, so callers need not copy
// it.
std::span<const Subcommand> MaintenanceSubcommands()
{
    return Subcommands;
}
