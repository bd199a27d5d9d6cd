/*
 * Carries out the search, show and set commands and lists them in the table DeviceSubcommands
 * hands out. Each handler checks its operands before anything is sent, so usage errors cost no
 * search. Then lookup finds devices, settingscalls reads or writes the settings block, and
 * settingstext or a TextTable formats the result. Results go to standard output, while usage
 * errors and the count of devices found go to standard error.
 */
#include "cli/DataDirectory.h"
#include "cli/DeviceLookup.h"
#include "cli/DeviceSettingsCalls.h"
#include "cli/DeviceSettingsText.h"
#include "cli/JsonText.h"
#include "cli/Subcommand.h"
#include "cli/TextTable.h"
#include "devices/DeviceNameTable.h"
#include "devices/SettingKeys.h"
#include "platform/setting/DiscoveryTargets.h"
#include "platform/setting/setting.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The search list's model column.
constexpr const char* ListModel = "RQN-2000";

// Names only add to the output: a device without a record gets an empty name, so search and show
// work without any names stored.
void LoadNames(const Invocation& call, DeviceNameTable& names)
{
    names.LoadDeviceNames(DataFile(call.dataDir, DeviceNameFileName));
}

// Points this process's searches at the addresses of --range, checked by the parser the
// library reads PELRIN_DISCOVERY_ADDRS with, so a wrong entry is refused here and not
// skipped unseen.
bool UseRange(const Invocation& call, int* status)
{
    setting::SearchTargets targets;
    std::vector<setting::TargetError> errors;
    setting::ParseTargets(call.range, &targets, &errors);
    // Both tests are needed, as a text can parse without an error and still name no address.
    if (errors.empty() && !targets.Empty()) {
        // The last argument lets --range replace a value already in the environment. It changes
        // only this process, and it must come before the search that reads the variable.
        setenv("PELRIN_DISCOVERY_ADDRS", call.range.c_str(), 1);
        return true;
    }
    std::string what;
    for (const setting::TargetError& error : errors) {
        // Gathers every wrong entry into one line, with the option's name only at the front:
        // "--range: 'x': reason; 'y': reason".
        what += (what.empty() ? "--range: '" : "; '") + error.entry + "': " + error.reason;
    }
    *status = Misused(call, what.empty() ? "--range '" + call.range + "' names no address" : what);
    return false;
}

int Search(const Invocation& call)
{
    if (!call.operands.empty()) {
        return Misused(call, "unexpected operand '" + call.operands.front() + "'");
    }
    int status = ExitSuccess;
    // Without --range the environment stays as it is, so addresses set by the user still apply.
    if (!call.range.empty() && !UseRange(call, &status)) {
        return status;
    }
    DeviceNameTable names;
    LoadNames(call, names);
    // The lookup:: prefix is required, because this function is itself called Search. No answer at
    // all is a valid result and ends in ExitSuccess.
    const std::vector<DeviceEntry> devices = lookup::Search(call.timeoutMs);
    if (call.json) {
        std::string text = "{\n  \"devices\": [";
        for (std::size_t i = 0; i < devices.size(); ++i) {
            const DeviceEntry& entry = devices[i];
            // Numbers start at 1 and follow the order of the answers, so a device can have another
            // number in the next search.
            text += std::string(i == 0 ? "\n" : ",\n") +
                    "    {\"number\": " + std::to_string(i + 1) +
                    ", \"model\": " + json::Quote(ListModel) +
                    ", \"ip\": " + json::Quote(lookup::IpOf(entry)) +
                    ", \"mac\": " + json::Quote(lookup::MacOf(entry)) +
                    ", \"name\": " + json::Quote(settingstext::NameOf(entry, names)) + "}";
        }
        // With no devices the array closes on the line it was opened, giving "devices": [].
        text += devices.empty() ? "]\n}\n" : "\n  ]\n}\n";
        // The text goes out through fputs and not as a printf format, so a '%' in a local name is
        // printed as it stands.
        std::fputs(text.c_str(), stdout);
        return ExitSuccess;
    }
    TextTable table({"NO.", "MODEL", "IP", "MAC", "NAME"});
    for (std::size_t i = 0; i < devices.size(); ++i) {
        table.AddRow({std::to_string(i + 1), ListModel, lookup::IpOf(devices[i]),
                      lookup::MacOf(devices[i]), settingstext::NameOf(devices[i], names)});
    }
    std::fputs(table.Text().c_str(), stdout);
    // The count goes to standard error so that standard output holds the table alone when piped.
    // Only exactly one is singular: "0 devices found", "1 device found".
    std::fprintf(stderr, "%zu %s found\n", devices.size(),
                 devices.size() == 1 ? "device" : "devices");
    return ExitSuccess;
}

int Show(const Invocation& call)
{
    if (call.operands.size() != 1) {
        return Misused(call, "give one DEVICE (its MAC or IP address)");
    }
    std::string error;
    // A malformed DEVICE is a usage error at once, instead of a search that runs its full time and
    // finds nothing.
    if (!lookup::CheckDeviceText(call.operands[0], &error)) {
        return Misused(call, error);
    }
    DeviceEntry entry{};
    ConverterSettings block{};
    // This searches first and then reads from the device found, so the wait can be longer than
    // --timeout, which bounds the search alone.
    if (!settingscalls::FindAndRead(call.operands[0], call.timeoutMs, &entry, &block, &error)) {
        return Failed(call, error);
    }
    DeviceNameTable names;
    LoadNames(call, names);
    // No format version is passed, so the JSON of show has no "version" member.
    const std::string text = call.json ? settingstext::Json(entry, block, names)
                                       : settingstext::Text(entry, block, names);
    std::fputs(text.c_str(), stdout);
    return ExitSuccess;
}

// The KEY=VALUE operands, each checked on a scratch block, so nothing is sent when one
// of them is wrong.
bool ParseAssignments(const Invocation& call,
                      std::vector<std::pair<std::string, std::string>>* assignments, int* status)
{
    // The loop goes on after a bad operand, so the user sees all mistakes in one run, one line
    // each.
    std::string errors;
    for (std::size_t i = 1; i < call.operands.size(); ++i) {
        const std::string& operand = call.operands[i];
        // The split is at the first '=', so a value may contain more of them. "mode=TCP Client"
        // gives the key mode and the value "TCP Client"; "=5" gives an empty key, which
        // AssignSetting has to judge.
        const std::size_t equals = operand.find('=');
        std::string error;
        // Each operand gets a fresh zeroed block, so it is checked by itself and not against the
        // other operands or the device's present settings.
        ConverterSettings scratch{};
        if (equals == std::string::npos) {
            error = "'" + operand + "' is not KEY=VALUE";
        } else if (fields::AssignSetting(scratch, operand.substr(0, equals),
                                         operand.substr(equals + 1), &error)) {
            assignments->emplace_back(operand.substr(0, equals), operand.substr(equals + 1));
            continue;
        }
        errors += (errors.empty() ? "" : "\n") + call.name + ": " + error;
    }
    if (!errors.empty()) {
        std::fprintf(stderr, "%s\nnothing was changed\n", errors.c_str());
        *status = ExitUsage;
        // *assignments may already hold the valid operands at this point, so a caller must not use
        // it after false.
        return false;
    }
    return true;
}

// The order is what protects the device: the operands are all checked, the present settings are
// read, the changes are laid over them, and only then is anything written.
int Set(const Invocation& call)
{
    if (call.operands.size() < 2) {
        return Misused(call, "give a DEVICE and at least one KEY=VALUE");
    }
    const std::string& device = call.operands[0];
    std::string error;
    if (!lookup::CheckDeviceText(device, &error)) {
        return Misused(call, error);
    }
    std::vector<std::pair<std::string, std::string>> assignments;
    int status = ExitSuccess;
    if (!ParseAssignments(call, &assignments, &status)) {
        return status;
    }
    DeviceEntry entry{};
    ConverterSettings block{};
    // The write sends a whole block, so the present one is read first; the settings not named keep
    // the values the device reported. Starting from an empty block would overwrite them with
    // zeros.
    if (!settingscalls::FindAndRead(device, call.timeoutMs, &entry, &block, &error)) {
        return Failed(call, error);
    }
    std::vector<std::string> keys;
    // Applied in the order given, so the last value of a repeated key stands: "baud=9600
    // baud=19200" leaves 19200 in the block. The read-back compares with this finished block and
    // not with the single operands.
    for (const auto& [key, value] : assignments) {
        // Checked above: every value is one the field takes.
        static_cast<void>(fields::AssignSetting(block, key, value, nullptr));
        keys.push_back(key);
    }
    // A failure here can come after the write has reached the device, so unlike the errors above
    // it does not mean that nothing was changed.
    if (!settingscalls::WriteAndConfirm(entry, device, block, keys, &error)) {
        return Failed(call, error);
    }
    // Prints the MAC from the entry, which identifies the device even when the user gave its IP
    // address.
    std::printf("%s: %zu settings written and read back; they take effect when the device "
                "restarts\n",
                lookup::MacOf(entry).c_str(), assignments.size());
    return ExitSuccess;
}

// The flags in each entry name the options its handler reads, so a handler that begins to use
// another option needs its flag here and a line in the usage text. The entry for set has no
// DataDirOption because Set never loads the local names.
const std::array Subcommands{
    Subcommand{"search",
               "Usage: pelrinctl search [--timeout MS] [--range SPEC] [--json] [--data-dir DIR]\n"
               "Lists the devices that answer a search: number, model, IP, MAC, local name.\n"
               "  --timeout MS  how long the search listens (default 1000)\n"
               "  --range SPEC  ask these addresses instead of PELRIN_DISCOVERY_ADDRS: IPv4\n"
               "                addresses, prefixes (10.1.2.0/24) and spans\n"
               "                (10.1.2.10-10.1.2.40), at most a /16 each, separated by commas\n"
               "  --json        print {\"devices\": [{\"number\", \"model\", \"ip\", \"mac\", "
               "\"name\"}, ...]}\n"
               "  --data-dir D  where the local names are kept (default "
               "$XDG_DATA_HOME/pelrin)\n",
               JsonOption | TimeoutOption | RangeOption | DataDirOption, Search},
    Subcommand{"show",
               "Usage: pelrinctl show DEVICE [--json] [--timeout MS] [--data-dir DIR]\n"
               "Prints every setting of the device, as the device dialog shows them.\n"
               "DEVICE is the MAC or IP address of a device that answers a search.\n"
               "  --timeout MS  how long the search for DEVICE listens (default 1000)\n"
               "  --json        print the settings as JSON (see docs/cli.md)\n"
               "  --data-dir D  where the local names are kept\n",
               JsonOption | TimeoutOption | DataDirOption, Show},
    Subcommand{"set",
               "Usage: pelrinctl set DEVICE KEY=VALUE... [--timeout MS]\n"
               "Changes settings of the device: all values are checked first, the settings\n"
               "are written only if every one is valid, then read back to confirm.\n"
               "They take effect when the device restarts (pelrinctl restart DEVICE).\n"
               "Keys: ip, mask, gateway (four numbers 0-255), dhcp (ENABLE, DISABLE),\n"
               "  mode (\"TCP Server\", \"TCP Client\", UDP), local-port, remote-ip,\n"
               "  remote-port, tarvik-mode (on, off), baud (600 1200 2400 4800 9600 19200\n"
               "  38400 57600 115200), data-bits (8), parity (none), stop-bits (1),\n"
               "  byte-timeout (ms), max-packet (bytes)\n",
               TimeoutOption, Set},
};

} // namespace

std::span<const Subcommand> DeviceSubcommands()
{
    // The span only refers to the array above; callers must not expect a copy of it.
    return Subcommands;
}
