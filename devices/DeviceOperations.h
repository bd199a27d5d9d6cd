#pragma once

#include "devices/DeviceRecords.h"
#include "devices/DeviceRules.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class DeviceNameTable;

// The device flows the window and pelrinctl share: each library call with the window's
// timeout, the write that is read back, the password change, a name stored. Every call
// blocks for up to its timeout; none keeps state.
namespace devops {

constexpr std::int32_t SearchTimeoutMs = 1000;
constexpr std::int32_t ReadTimeoutMs = 2000;
constexpr std::int32_t WriteTimeoutMs = 3000;
constexpr std::int32_t ResetTimeoutMs = 1000;
constexpr std::int32_t PasswordTimeoutMs = 2000;
// How long a device that turned a request down is asked whether it still answers.
constexpr std::int32_t ProbeTimeoutMs = 1000;

// A search of timeoutMs that hands every answer, and every tick between them (entry
// null), to onProgress as it comes; onProgress returning true ends it. Returns how many
// devices answered (any number), -1 when the search could not run.
std::int32_t Search(std::int32_t timeoutMs,
                    const std::function<bool(const SearchProgress& progress)>& onProgress);

// False when the device did not answer (or refused); *block then keeps what it held.
[[nodiscard]] bool ReadSettings(const DeviceEntry& device, ConverterSettings* block);
[[nodiscard]] bool WriteSettings(const DeviceEntry& device, const ConverterSettings& block);

enum class WriteOutcome
{
    Confirmed,      // written, and every key read back as sent
    NotWritten,     // the device did not answer the write or refused it
    NotReadBack,    // written, but the read-back got no answer
    ReadBackDiffers // the device keeps other values for some keys
};

// Writes block, reads it back and compares the keys; *differing lists those that came
// back otherwise, " key=read (sent sent)" each.
[[nodiscard]] WriteOutcome WriteAndReadBack(const DeviceEntry& device,
                                            const ConverterSettings& block,
                                            std::span<const std::string> keys,
                                            std::string* differing);

[[nodiscard]] bool Restart(const DeviceEntry& device);

// Whether the device answers a read of its settings: after a failed call, a device that
// answers refused the request, one that is silent never got it or never answered.
[[nodiscard]] bool Answers(const DeviceEntry& device);

enum class PasswordOutcome
{
    Changed,
    NotRead,       // the device's password could not be read
    WrongPassword, // it is not oldPassword: nothing was sent
    NotWritten,    // the new one was not taken
};

// Reads the device's password, compares it with oldPassword and only then sends
// newPassword (both GBK, at most DevicePasswordMaxBytes; longer ones are cut there).
[[nodiscard]] PasswordOutcome ChangePassword(const DeviceEntry& device,
                                             std::string_view oldPassword,
                                             std::string_view newPassword);

// Gives the device of macText the UTF-8 name in the table and saves the whole table to
// path. A name that breaks its rule changes nothing (the rule comes back in *refused);
// a failed save leaves the file as it was, with *error naming it.
[[nodiscard]] bool SaveName(DeviceNameTable& names, std::string_view macText,
                            std::string_view utf8Name, const std::string& path,
                            std::optional<devrules::TextRule>* refused, std::string* error);

} // namespace devops
