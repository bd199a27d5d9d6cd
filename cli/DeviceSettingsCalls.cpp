/*
 * Wraps the device calls of devops so that each failure comes back as an exit status with a
 * sentence for the user. FindAndRead chains the lookup and Read; WriteAndConfirm hands a failed
 * write to TurnedDown, which tells a refusal from silence. Nothing is printed here: the caller
 * shows *error.
 */
#include "cli/DeviceSettingsCalls.h"

#include "cli/DeviceLookup.h"
#include "cli/Invocation.h"
#include "devices/DeviceOperations.h"

namespace settingscalls {

int Read(const DeviceEntry& entry, std::string_view device, ConverterSettings* block,
         std::string* error)
{
    if (!devops::ReadSettings(entry, block)) {
        *error =
            "reading the settings of " + std::string(device) + " failed: the device did not answer";
        return ExitNoAnswer;
    }
    return ExitSuccess;
}

int FindAndRead(std::string_view device, std::int32_t timeoutMs, DeviceEntry* entry,
                ConverterSettings* block, std::string* error)
{
    // FindDevice has already filled *error.
    if (!lookup::FindDevice(device, timeoutMs, entry, error)) {
        return ExitNoAnswer;
    }
    return Read(*entry, device, block, error);
}

int TurnedDown(const DeviceEntry& entry, std::string_view device, const std::string& what,
               std::string* error)
{
    // The failed call does not tell why it failed, so the device is asked once more: an answer now
    // means it refused, silence means it is gone.
    if (devops::Answers(entry)) {
        *error = what + " of " + std::string(device) + " was refused by the device";
        return ExitFailure;
    }
    *error = what + " of " + std::string(device) + " failed: the device did not answer";
    return ExitNoAnswer;
}

int WriteAndConfirm(const DeviceEntry& entry, std::string_view device,
                    const ConverterSettings& block, std::span<const std::string> keys,
                    std::string* error)
{
    const std::string name(device);
    std::string differing;
    switch (devops::WriteAndReadBack(entry, block, keys, &differing)) {
    case devops::WriteOutcome::Confirmed:
        return ExitSuccess;
    case devops::WriteOutcome::NotWritten:
        return TurnedDown(entry, device, "writing the settings", error);
    // The device may already hold the new settings here, so the message asks for a check instead
    // of saying that nothing changed.
    case devops::WriteOutcome::NotReadBack:
        *error = "the settings were sent to " + name +
                 " but reading them back failed: check them with 'pelrinctl show'";
        return ExitNoAnswer;
    case devops::WriteOutcome::ReadBackDiffers:
        *error = name + " reads back other values:" + differing;
        return ExitFailure;
    }
    // Reached only by an outcome outside the four cases, which counts as a failure.
    return ExitFailure;
}

} // namespace settingscalls
