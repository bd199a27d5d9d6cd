// Feeds arbitrary bytes to the device core's parsers and rules: a setting's value as
// pelrinctl and a settings file give it, a name and a password, the address and number
// texts of the dialog. No input may crash them; a value taken keeps its rule, a value
// refused changes nothing, and a name taken is stored without a '?' in place of a
// character.
#include "core/GbkText.h"
#include "devices/AddressText.h"
#include "devices/DeviceNameTable.h"
#include "devices/DeviceRecords.h"
#include "devices/DeviceRules.h"
#include "devices/IntegerText.h"
#include "devices/SettingKeys.h"
#include "tests/support/TestDeviceBlock.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const auto keys = fields::SettingKeys();
    const std::string_view key = keys[data[0] % keys.size()];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const ConverterSettings before = TestDeviceBlock();
    ConverterSettings block = before;
    std::string error;
    if (devrules::AssignSetting(block, key, text, &error)) {
        Check(!devrules::CheckSetting(block, key));
        for (const devrules::Refusal& refusal : devrules::CheckChanges(before, block)) {
            Check(!devrules::RefusalText(refusal).empty());
        }
    } else {
        Check(!error.empty());
        Check(std::memcmp(&block, &before, sizeof block) == 0);
    }

    if (!devrules::CheckName(text)) {
        const std::string stored = devrules::ToGbk(text);
        Check(stored.size() <= DeviceNameMaxBytes);
        Check(gbk::ToUtf8(stored) == text);
    }
    if (!devrules::CheckPassword(text)) {
        Check(devrules::ToGbk(text).size() <= DevicePasswordMaxBytes);
    }

    std::uint32_t address = 0;
    if (fields::ParseStrictAddress(text, &address)) {
        Check(fields::FormatAddress(address) == text);
    }
    static_cast<void>(fields::ParseAddress(text, &address));
    static_cast<void>(fields::ParseInteger(text));
    return 0;
}
