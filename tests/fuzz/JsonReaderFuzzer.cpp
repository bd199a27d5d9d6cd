// Feeds arbitrary bytes to pelrinctl's JSON reader and to the settings file check that
// import runs on it: no input may crash them, what is read holds only valid UTF-8, and
// what is read reads back the same when written out again.
#include "cli/JsonReader.h"
#include "cli/JsonText.h"
#include "cli/SettingsFile.h"
#include "devices/SettingKeys.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

bool IsUtf8(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t length = json::Utf8SequenceLength(text);
        if (length == 0) {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

// The value as JSON text in one canonical form.
std::string Write(const json::Value& value)
{
    using Type = json::Value::Type;
    switch (value.type) {
    case Type::Null:
        return "null";
    case Type::Boolean:
        return value.boolean ? "true" : "false";
    case Type::Number:
        return value.text;
    case Type::String:
        Check(IsUtf8(value.text));
        return json::Quote(value.text);
    case Type::Array: {
        std::string text = "[";
        for (const json::Value& item : value.items) {
            text += (text.size() > 1 ? "," : "") + Write(item);
        }
        return text + "]";
    }
    case Type::Object: {
        std::string text = "{";
        for (const auto& [name, member] : value.members) {
            Check(IsUtf8(name));
            text += (text.size() > 1 ? "," : "") + json::Quote(name) + ":" + Write(member);
        }
        return text + "}";
    }
    }
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    json::Value root;
    std::string error;
    if (json::Parse(text, &root, &error)) {
        const std::string written = Write(root);
        json::Value again;
        Check(json::Parse(written, &again, &error));
        Check(Write(again) == written);
    } else {
        Check(error.starts_with("line "));
    }

    // The input as a file, and as the "settings" of one, which reaches the checks of each
    // setting far more often than a whole file found by chance.
    for (const std::string& file :
         {std::string(text), "{\"version\": 1, \"settings\": " + std::string(text) + "}"}) {
        std::vector<settingsfile::Setting> settings;
        error.clear();
        if (settingsfile::Read(file, &settings, &error)) {
            Check(!settings.empty());
            ConverterSettings block{};
            for (const settingsfile::Setting& setting : settings) {
                Check(fields::AssignSetting(block, setting.key, setting.value, nullptr));
            }
        } else {
            Check(!error.empty());
        }
    }
    return 0;
}
