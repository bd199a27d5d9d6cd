/*
 * Renders one device's identity and settings either as JSON or as a two-column table. Both forms
 * take the keys and their order from fields::SettingKeys and the values from fields::SettingText,
 * so they list the same settings. Json leaves the settings object to Members, which can also
 * render a chosen subset of keys.
 */
#include "cli/DeviceSettingsText.h"

#include "cli/DeviceLookup.h"
#include "cli/JsonText.h"
#include "cli/TextTable.h"
#include "core/GbkText.h"
#include "devices/DeviceNameTable.h"
#include "devices/SettingKeys.h"

namespace settingstext {
namespace {

// The model field of the device dialog, the same for every device.
constexpr const char* DialogModel = "RQN2000";

} // namespace

std::string NameOf(const DeviceEntry& entry, const DeviceNameTable& names)
{
    // Names are looked up by the MAC text, so a device keeps its name when its address changes.
    // The stored field is GBK and is converted for output.
    const DeviceNameEntry* record = names.FindDeviceName(lookup::MacOf(entry));
    return record ? gbk::ToUtf8(gbk::FieldText(record->name, sizeof record->name)) : std::string();
}

std::string Json(const DeviceEntry& entry, const ConverterSettings& block,
                 const DeviceNameTable& names, int formatVersion)
{
    // The piece carries its own comma: 1 gives "version": 1, ahead of "mac", while 0 adds nothing
    // and "mac" comes first.
    const std::string version =
        formatVersion > 0 ? "\n  \"version\": " + std::to_string(formatVersion) + "," : "";
    std::string text = "{" + version + "\n  \"mac\": " + json::Quote(lookup::MacOf(entry)) +
                       ",\n  \"answered-from\": " + json::Quote(lookup::IpOf(entry)) +
                       ",\n  \"model\": " + json::Quote(DialogModel) +
                       ",\n  \"name\": " + json::Quote(NameOf(entry, names)) +
                       ",\n  \"settings\": {\n" + Members(block, fields::SettingKeys(), "    ");
    // Members ends without a newline, so the one before the closing brace is added here.
    return text + "\n  }\n}\n";
}

std::string Members(const ConverterSettings& block, std::span<const std::string_view> keys,
                    const std::string& indent)
{
    std::string text;
    for (std::string_view key : keys) {
        std::string value;
        static_cast<void>(fields::SettingText(block, key, &value));
        // The separator goes before each member but the first, which leaves no trailing comma. A
        // numeric value is written bare, so its text has to be a valid JSON number.
        text += (text.empty() ? "" : ",\n") + indent + json::Quote(key) + ": " +
                (fields::IsNumericSetting(key) ? value : json::Quote(value));
    }
    return text;
}

std::string Text(const DeviceEntry& entry, const ConverterSettings& block,
                 const DeviceNameTable& names)
{
    TextTable table({"SETTING", "VALUE"});
    table.AddRow({"mac", lookup::MacOf(entry)});
    table.AddRow({"answered-from", lookup::IpOf(entry)});
    table.AddRow({"model", DialogModel});
    table.AddRow({"name", NameOf(entry, names)});
    for (std::string_view key : fields::SettingKeys()) {
        std::string value;
        static_cast<void>(fields::SettingText(block, key, &value));
        table.AddRow({std::string(key), value});
    }
    return table.Text();
}

} // namespace settingstext
