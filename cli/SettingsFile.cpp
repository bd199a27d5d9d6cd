/*
 * Turns the text of a settings file into a list of key and value pairs, or into a list of
 * everything wrong with it. The text is parsed as JSON, then the version, the member names and
 * each setting are checked in turn. One Checker is passed through all these steps and gathers the
 * refusals, so a single run shows every fault found. Only a text that is no JSON, or whose root is
 * no object, ends the work early.
 */
#include "cli/SettingsFile.h"

#include "cli/JsonReader.h"
#include "core/ErrorText.h"
#include "devices/DeviceRules.h"
#include "devices/SettingKeys.h"

#include <algorithm>
#include <array>

namespace settingsfile {
namespace {

// The members of the file besides "version" and "settings": what show --json says of
// the device the file was exported from. Import does not use them.
constexpr std::array<std::string_view, 4> AboutMembers{"mac", "answered-from", "model", "name"};

class Checker
{
public:
    // Faults are joined by line ends with none after the last; ReadSettingsFile in the import code
    // splits them there again.
    void Refuse(const json::Value& where, const std::string& what)
    {
        m_errors += (m_errors.empty() ? "" : "\n") + json::PositionText(where.at) + ": " + what;
    }

    bool TypeIs(const json::Value& value, json::Value::Type type, const std::string& what)
    {
        if (value.type == type) {
            return true;
        }
        Refuse(value, what + " is " + json::TypeName(type) + ", not " + json::TypeName(value.type));
        return false;
    }

    // True when nothing was refused, else false with every fault in *error.
    bool Passed(std::string* error) { return m_errors.empty() || Fail(error, m_errors); }

private:
    std::string m_errors;
};

void CheckVersion(const json::Value& root, Checker& checker)
{
    // The version is compared as written, not as a number: 1 is accepted, while 1.0 is refused
    // because "1.0" differs from "1".
    const json::Value* version = root.Find("version");
    if (!version) {
        checker.Refuse(root, "no \"version\": not a settings file of pelrinctl export");
    } else if (checker.TypeIs(*version, json::Value::Type::Number, "\"version\"") &&
               version->text != std::to_string(FormatVersion)) {
        checker.Refuse(*version, "version " + version->text + ": this pelrinctl reads version " +
                                     std::to_string(FormatVersion));
    }
}

// A numeric setting takes a JSON number that is a whole number as written.
bool IsWholeLiteral(std::string_view literal)
{
    // 5 passes, 5.0 and 5e0 do not. A sign is not looked at here, so -5 goes on to the rules of
    // the setting.
    return literal.find_first_of(".eE") == std::string_view::npos;
}

void CheckSetting(const std::string& key, const json::Value& value, Checker& checker,
                  std::vector<Setting>* settings)
{
    // A fresh, zeroed block for each setting: a value is judged alone, and rules between settings
    // have to wait until the device's own block is known.
    ConverterSettings scratch{};
    std::string error;
    const auto keys = fields::SettingKeys();
    if (std::ranges::find(keys, key) == keys.end()) {
        // The key is known to be wrong here; the call is made only for the error text it gives.
        static_cast<void>(fields::AssignSetting(scratch, key, value.text, &error));
        checker.Refuse(value, error);
        return;
    }
    const auto type =
        fields::IsNumericSetting(key) ? json::Value::Type::Number : json::Value::Type::String;
    if (!checker.TypeIs(value, type, "\"" + key + "\"")) {
        return;
    }
    if (type == json::Value::Type::Number && !IsWholeLiteral(value.text)) {
        checker.Refuse(value, key + "=" + value.text + ": not a whole number");
    } else if (!devrules::AssignSetting(scratch, key, value.text, &error)) {
        checker.Refuse(value, error);
    } else {
        settings->push_back({key, value.text});
    }
}

} // namespace

bool Read(std::string_view text, std::vector<Setting>* settings, std::string* error)
{
    json::Value root;
    if (!json::Parse(text, &root, error)) {
        return false;
    }
    Checker checker;
    // Without an object there are no members to look at. The refusal is already recorded, so
    // Passed hands it out as the error.
    if (!checker.TypeIs(root, json::Value::Type::Object, "a settings file")) {
        return checker.Passed(error);
    }
    CheckVersion(root, checker);
    for (const auto& [name, value] : root.members) {
        if (name != "version" && name != "settings" &&
            std::ranges::find(AboutMembers, name) == AboutMembers.end()) {
            checker.Refuse(value, "unknown member \"" + name +
                                      "\"; a settings file holds version, mac, answered-from, "
                                      "model, name and settings");
        }
    }
    const json::Value* block = root.Find("settings");
    if (!block) {
        checker.Refuse(root, "no \"settings\" object");
    } else if (checker.TypeIs(*block, json::Value::Type::Object, "\"settings\"")) {
        if (block->members.empty()) {
            checker.Refuse(*block, "\"settings\" is empty: there is nothing to import");
        }
        // Accepted settings are appended even when another one is refused, so the caller may use
        // the list only when the result is true.
        for (const auto& [key, value] : block->members) {
            CheckSetting(key, value, checker, settings);
        }
    }
    return checker.Passed(error);
}

} // namespace settingsfile
