#include "cli/DataDirectory.h"
#include "cli/DeviceLookup.h"
#include "cli/DeviceSettingsText.h"
#include "cli/JsonText.h"
#include "cli/Subcommand.h"
#include "cli/TextTable.h"
#include "devices/DeviceNameTable.h"
#include "devices/SettingKeys.h"
#include "platform/setting/setting.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The window's timeouts for one device's settings.
constexpr std::int32_t ReadTimeoutMs = 2000;
constexpr std::int32_t WriteTimeoutMs = 3000;
// The search list's model column.
constexpr const char* ListModel = "RQN-2000";

void LoadNames(const Invocation& call, DeviceNameTable& names)
{
    names.LoadDeviceNames(DataFile(call.dataDir, DeviceNameFileName));
}

int Search(const Invocation& call)
{
    if (!call.operands.empty()) {
        return Misused(call, "unexpected operand '" + call.operands.front() + "'");
    }
    DeviceNameTable names;
    LoadNames(call, names);
    const std::vector<DeviceEntry> devices = lookup::Search(call.timeoutMs);
    if (call.json) {
        std::string text = "{\n  \"devices\": [";
        for (std::size_t i = 0; i < devices.size(); ++i) {
            const DeviceEntry& entry = devices[i];
            text += std::string(i == 0 ? "\n" : ",\n") +
                    "    {\"number\": " + std::to_string(i + 1) +
                    ", \"model\": " + json::Quote(ListModel) +
                    ", \"ip\": " + json::Quote(lookup::IpOf(entry)) +
                    ", \"mac\": " + json::Quote(lookup::MacOf(entry)) +
                    ", \"name\": " + json::Quote(settingstext::NameOf(entry, names)) + "}";
        }
        text += devices.empty() ? "]\n}\n" : "\n  ]\n}\n";
        std::fputs(text.c_str(), stdout);
        return ExitSuccess;
    }
    TextTable table({"NO.", "MODEL", "IP", "MAC", "NAME"});
    for (std::size_t i = 0; i < devices.size(); ++i) {
        table.AddRow({std::to_string(i + 1), ListModel, lookup::IpOf(devices[i]),
                      lookup::MacOf(devices[i]), settingstext::NameOf(devices[i], names)});
    }
    std::fputs(table.Text().c_str(), stdout);
    std::fprintf(stderr, "%zu devices found\n", devices.size());
    return ExitSuccess;
}

// Finds the device and reads its settings; on failure the error line is printed.
bool ReadDevice(const Invocation& call, const std::string& device, DeviceEntry* entry,
                ConverterSettings* block, int* status)
{
    std::string error;
    if (!lookup::FindDevice(device, call.timeoutMs, entry, &error)) {
        *status = Failed(call, error);
        return false;
    }
    if (GetConvSetting(entry, block, 1, ReadTimeoutMs) == 0) {
        *status = Failed(call, "reading the settings of " + device +
                                   " failed: the device did not "
                                   "answer");
        return false;
    }
    return true;
}

int Show(const Invocation& call)
{
    if (call.operands.size() != 1) {
        return Misused(call, "give one DEVICE (its MAC or IP address)");
    }
    DeviceEntry entry{};
    ConverterSettings block{};
    int status = ExitSuccess;
    if (!ReadDevice(call, call.operands[0], &entry, &block, &status)) {
        return status;
    }
    DeviceNameTable names;
    LoadNames(call, names);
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
    std::string errors;
    for (std::size_t i = 1; i < call.operands.size(); ++i) {
        const std::string& operand = call.operands[i];
        const std::size_t equals = operand.find('=');
        std::string error;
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
        return false;
    }
    return true;
}

int Set(const Invocation& call)
{
    if (call.operands.size() < 2) {
        return Misused(call, "give a DEVICE and at least one KEY=VALUE");
    }
    std::vector<std::pair<std::string, std::string>> assignments;
    int status = ExitSuccess;
    if (!ParseAssignments(call, &assignments, &status)) {
        return status;
    }
    const std::string& device = call.operands[0];
    DeviceEntry entry{};
    ConverterSettings block{};
    if (!ReadDevice(call, device, &entry, &block, &status)) {
        return status;
    }
    for (const auto& [key, value] : assignments) {
        // Checked above: every value is one the field takes.
        static_cast<void>(fields::AssignSetting(block, key, value, nullptr));
    }
    if (SetConvSetting(&entry, &block, 1, WriteTimeoutMs) == 0) {
        return Failed(call, "writing the settings of " + device +
                                " failed: the device did not answer or refused them");
    }
    ConverterSettings stored{};
    if (GetConvSetting(&entry, &stored, 1, ReadTimeoutMs) == 0) {
        return Failed(call, "the settings were sent to " + device +
                                " but reading them back failed: check them with 'pelrinctl show'");
    }
    std::string differing;
    for (const auto& [key, value] : assignments) {
        std::string sent;
        std::string read;
        static_cast<void>(fields::SettingText(block, key, &sent));
        static_cast<void>(fields::SettingText(stored, key, &read));
        if (sent != read) {
            differing += " " + key + "=" + read + " (sent " + sent + ")";
        }
    }
    if (!differing.empty()) {
        return Failed(call, device + " reads back other values:" + differing);
    }
    std::printf("%s: %zu settings written and read back; they take effect when the device "
                "restarts\n",
                lookup::MacOf(entry).c_str(), assignments.size());
    return ExitSuccess;
}

const std::array Subcommands{
    Subcommand{"search",
               "Usage: pelrinctl search [--timeout MS] [--json]\n"
               "Lists the devices that answer a search: number, model, IP, MAC, local name.\n"
               "  --timeout MS  how long the search listens (default 1000)\n"
               "  --json        print {\"devices\": [{\"number\", \"model\", \"ip\", \"mac\", "
               "\"name\"}, ...]}\n"
               "  --data-dir D  where the local names are kept (default "
               "$XDG_DATA_HOME/pelrin)\n",
               JsonOption | TimeoutOption | DataDirOption, Search},
    Subcommand{"show",
               "Usage: pelrinctl show DEVICE [--json] [--timeout MS]\n"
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
    return Subcommands;
}
