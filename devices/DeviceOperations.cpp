#include "devices/DeviceOperations.h"

#include "core/GbkText.h"
#include "devices/DeviceNameTable.h"
#include "devices/SettingKeys.h"

#include <algorithm>
#include <cstring>
#include <string.h>

namespace devops {
namespace {

// The device password's 17-byte buffer: the text, its NUL and zeros. It wipes itself,
// since it holds a secret.
struct PasswordBuffer
{
    char bytes[DevicePasswordMaxBytes + 1] = {};

    ~PasswordBuffer() { Wipe(); }
    void Wipe() { explicit_bzero(bytes, sizeof bytes); }
};

} // namespace

std::int32_t Search(std::int32_t timeoutMs,
                    const std::function<bool(const SearchProgress& progress)>& onProgress)
{
    return SearchConverters(
        timeoutMs,
        [](const SearchProgress* progress, void* context) -> std::int32_t {
            const auto& handler =
                *static_cast<const std::function<bool(const SearchProgress&)>*>(context);
            return handler(*progress) ? 1 : 0;
        },
        const_cast<void*>(static_cast<const void*>(&onProgress)));
}

bool ReadSettings(const DeviceEntry& device, ConverterSettings* block)
{
    return GetConvSetting(&device, block, 1, ReadTimeoutMs) != 0;
}

bool WriteSettings(const DeviceEntry& device, const ConverterSettings& block)
{
    return SetConvSetting(&device, &block, 1, WriteTimeoutMs) != 0;
}

WriteOutcome WriteAndReadBack(const DeviceEntry& device, const ConverterSettings& block,
                              std::span<const std::string> keys, std::string* differing)
{
    if (!WriteSettings(device, block)) {
        return WriteOutcome::NotWritten;
    }
    ConverterSettings stored{};
    if (!ReadSettings(device, &stored)) {
        return WriteOutcome::NotReadBack;
    }
    differing->clear();
    for (const std::string& key : keys) {
        std::string sent;
        std::string read;
        static_cast<void>(fields::SettingText(block, key, &sent));
        static_cast<void>(fields::SettingText(stored, key, &read));
        if (sent != read) {
            *differing += " " + key + "=" + read + " (sent " + sent + ")";
        }
    }
    return differing->empty() ? WriteOutcome::Confirmed : WriteOutcome::ReadBackDiffers;
}

bool Restart(const DeviceEntry& device)
{
    return ResetConverter(&device, 1, ResetTimeoutMs) != 0;
}

bool Answers(const DeviceEntry& device)
{
    ConverterSettings scratch{};
    return GetConvSetting(&device, &scratch, 1, ProbeTimeoutMs) != 0;
}

PasswordOutcome ChangePassword(const DeviceEntry& device, std::string_view oldPassword,
                               std::string_view newPassword)
{
    PasswordBuffer buffer;
    if (GetConvPassword(&device, buffer.bytes, sizeof buffer.bytes, 1, PasswordTimeoutMs) == 0) {
        return PasswordOutcome::NotRead;
    }
    // The check happens here: the device's current password against the typed one.
    if (gbk::FieldText(buffer.bytes, sizeof buffer.bytes) != oldPassword) {
        return PasswordOutcome::WrongPassword;
    }
    buffer.Wipe();
    std::memcpy(buffer.bytes, newPassword.data(),
                std::min(newPassword.size(), DevicePasswordMaxBytes));
    return SetConvPassword(&device, buffer.bytes, 1, PasswordTimeoutMs) != 0
               ? PasswordOutcome::Changed
               : PasswordOutcome::NotWritten;
}

bool SaveName(DeviceNameTable& names, std::string_view macText, std::string_view utf8Name,
              const std::string& path, std::optional<devrules::TextRule>* refused,
              std::string* error)
{
    *refused = devrules::CheckName(utf8Name);
    if (*refused) {
        return false;
    }
    names.StoreDeviceName(macText, devrules::ToGbk(utf8Name));
    return names.SaveDeviceNames(path, error);
}

} // namespace devops
