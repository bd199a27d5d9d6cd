/*
 * Reads and writes the settings of one device at a time through GetConvSetting and SetConvSetting,
 * taking a return of 0 as failure. WriteAndConfirm does not rest on the write's own result: it
 * reads the settings again and compares the keys the caller names.
 */
#include "cli/DeviceSettingsCalls.h"

#include "cli/DeviceLookup.h"
#include "core/ErrorText.h"
#include "devices/SettingKeys.h"

namespace settingscalls {
namespace {

// The window's timeouts for one device's settings.
constexpr std::int32_t ReadTimeoutMs = 2000;
constexpr std::int32_t WriteTimeoutMs = 3000;

} // namespace

bool Read(const DeviceEntry& entry, std::string_view device, ConverterSettings* block,
          std::string* error)
{
    if (GetConvSetting(&entry, block, 1, ReadTimeoutMs) == 0) {
        return Fail(error, "reading the settings of " + std::string(device) +
                               " failed: the device did not answer");
    }
    return true;
}

bool FindAndRead(std::string_view device, std::int32_t timeoutMs, DeviceEntry* entry,
                 ConverterSettings* block, std::string* error)
{
    // Read runs only after the search has filled *entry; a failed search leaves its own message in
    // *error.
    return lookup::FindDevice(device, timeoutMs, entry, error) &&
           Read(*entry, device, block, error);
}

bool WriteAndConfirm(const DeviceEntry& entry, std::string_view device,
                     const ConverterSettings& block, std::span<const std::string> keys,
                     std::string* error)
{
    const std::string name(device);
    if (SetConvSetting(&entry, &block, 1, WriteTimeoutMs) == 0) {
        return Fail(error, "writing the settings of " + name +
                               " failed: the device did not answer or refused them");
    }
    // From here on the device may hold the new settings even if this function returns false, which
    // is why the message asks the user to check them.
    ConverterSettings stored{};
    if (GetConvSetting(&entry, &stored, 1, ReadTimeoutMs) == 0) {
        return Fail(error, "the settings were sent to " + name +
                               " but reading them back failed: check them with 'pelrinctl show'");
    }
    // Only the given keys are compared, in their text form, and every difference is gathered
    // before returning. If baud was sent as 9600 and reads back 19200, " baud=19200 (sent 9600)"
    // is added.
    std::string differing;
    for (const std::string& key : keys) {
        std::string sent;
        std::string read;
        static_cast<void>(fields::SettingText(block, key, &sent));
        static_cast<void>(fields::SettingText(stored, key, &read));
        if (sent != read) {
            differing += " " + key + "=" + read + " (sent " + sent + ")";
        }
    }
    return differing.empty() || Fail(error, name + " reads back other values:" + differing);
}

} // namespace settingscalls
