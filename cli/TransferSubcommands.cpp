/*
 * Copies settings between devices by way of a JSON file: export reads one device and writes its
 * settings out, import writes the settings of a file to one or more devices. Import checks the
 * operands and the whole file before it looks for any device, so a fault there leaves them all as
 * they were. It then works on the devices in parallel, each worker storing an Outcome under the
 * index of its device. The report is made after all workers have ended, in the order the devices
 * were given.
 */
#include "cli/DataDirectory.h"
#include "cli/DeviceConfiguration.h"
#include "cli/DeviceLookup.h"
#include "cli/DeviceSettingsCalls.h"
#include "cli/DeviceSettingsText.h"
#include "cli/JsonText.h"
#include "cli/SettingsFile.h"
#include "cli/Subcommand.h"
#include "core/AtomicFile.h"
#include "core/ErrorText.h"
#include "core/RegularFile.h"
#include "devices/DeviceNameTable.h"
#include "devices/DeviceRules.h"
#include "devices/SettingKeys.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// The settings that make a device's own address: each device keeps its own unless
// --with-address is given for a single device.
constexpr std::array<std::string_view, 4> AddressKeys{"ip", "mask", "gateway", "dhcp"};

// How many devices are written at once; each one waits on its own answers.
constexpr std::size_t ParallelDevices = 16;

// The device is read and its text completed before FILE is touched, so a device that does not
// answer leaves an older file as it was.
int Export(const Invocation& call)
{
    if (call.operands.empty() || call.operands.size() > 2) {
        return Misused(call, "give a DEVICE and, to write a file instead of standard output, "
                             "the FILE");
    }
    const std::string& device = call.operands[0];
    std::string error;
    if (!lookup::CheckDeviceText(device, &error)) {
        return Misused(call, error);
    }
    // The two checks put the exit status into status when they return false, and it is passed on
    // unchanged.
    int status = ExitSuccess;
    if (!CheckDeviceConfiguration(call, &status) || !CheckDataDirectory(call, &status)) {
        return status;
    }
    DeviceEntry entry{};
    ConverterSettings block{};
    status = settingscalls::FindAndRead(device, call.timeoutMs, &entry, &block, &error);
    if (status != ExitSuccess) {
        return Ended(call, error, status);
    }
    DeviceNameTable names;
    names.LoadDeviceNames(DataFile(call.dataDir, DeviceNameFileName));
    const std::string text = settingstext::Json(entry, block, names, settingsfile::FormatVersion);
    // Nothing but the JSON goes to standard output here, so that it can be piped into import; the
    // confirmation line below belongs to the file case only.
    if (call.operands.size() == 1 || call.operands[1] == "-") {
        std::fputs(text.c_str(), stdout);
        return ExitSuccess;
    }
    const std::string& path = call.operands[1];
    if (!WriteFileAtomically(path, text, &error)) {
        return Failed(call, "the settings were not saved: " + error);
    }
    std::printf("%s: settings exported to %s\n", lookup::MacOf(entry).c_str(), path.c_str());
    return ExitSuccess;
}

// What became of one device.
struct Outcome
{
    enum class Kind
    {
        Written,
        Unchanged,
        Failed,
    };
    // An Outcome starts as a failure, so an entry no worker has filled in could not pass for a
    // success.
    Kind kind = Kind::Failed;
    int status = ExitFailure; // for a failure
    std::string why;          // for a failure
};

// These words are the "outcome" values of the JSON, which scripts may compare; the import help
// names them too.
std::string_view KindWord(Outcome::Kind kind)
{
    switch (kind) {
    case Outcome::Kind::Written:
        return "written";
    case Outcome::Kind::Unchanged:
        return "unchanged";
    case Outcome::Kind::Failed:
        break;
    }
    return "failed";
}

// Reads the device's block, lays the file's settings over it and writes the result back, so
// settings the file does not name keep their values. Every way out is an Outcome rather than a
// printed message, because several of these run at once and only ReportImport prints. A null entry
// stands for a device that did not answer.
Outcome ImportTo(const DeviceEntry* entry, const Invocation& call, const std::string& device,
                 const std::vector<settingsfile::Setting>& settings)
{
    if (!entry) {
        return {Outcome::Kind::Failed, ExitNoAnswer,
                "it did not answer within " + std::to_string(call.timeoutMs) + " ms"};
    }
    ConverterSettings block{};
    std::string error;
    if (const int status = settingscalls::Read(*entry, device, &block, &error);
        status != ExitSuccess) {
        return {Outcome::Kind::Failed, status, error};
    }
    // This copy must be taken before the loop: it is the baseline both for finding that nothing
    // changed and for the rules on changes.
    const ConverterSettings before = block;
    std::vector<std::string> keys;
    for (const settingsfile::Setting& setting : settings) {
        // Checked when the file was read: every value is one the field takes.
        static_cast<void>(fields::AssignSetting(block, setting.key, setting.value, nullptr));
        keys.push_back(setting.key);
    }
    // A file that repeats what the device holds causes no write at all.
    if (std::memcmp(&before, &block, sizeof block) == 0) {
        return {Outcome::Kind::Unchanged, ExitSuccess, {}};
    }
    // The rules that look at the device's other settings (its address against its mask).
    const std::vector<devrules::Refusal> refusals = devrules::CheckChanges(before, block);
    if (!refusals.empty()) {
        std::string why;
        for (const devrules::Refusal& refusal : refusals) {
            why += (why.empty() ? "" : "; ") + devrules::RefusalText(refusal);
        }
        return {Outcome::Kind::Failed, ExitUsage, why + "; nothing was written to it"};
    }
    // keys names every setting taken from the file, also those whose value was the same before.
    if (const int status = settingscalls::WriteAndConfirm(*entry, device, block, keys, &error);
        status != ExitSuccess) {
        return {Outcome::Kind::Failed, status, error};
    }
    return {Outcome::Kind::Written, ExitSuccess, {}};
}

// A settings file piped in ("pelrinctl export A | pelrinctl import - B C"), read to its
// end but never beyond the bound of a file.
bool ReadStandardInput(std::string* text, std::string* error)
{
    char chunk[4096];
    std::size_t got = 0;
    // The size is tested after each chunk, so the text never grows more than one chunk past the
    // bound. Sixteen full chunks make 65536 bytes, which is still allowed; one byte more is
    // refused.
    while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
        text->append(chunk, got);
        if (text->size() > settingsfile::MaxBytes) {
            return Fail(error, "standard input: larger than " +
                                   std::to_string(settingsfile::MaxBytes) + " bytes");
        }
    }
    // fread gives 0 both at the end and on an error; only ferror tells them apart.
    return !std::ferror(stdin) || Fail(error, "standard input: cannot be read");
}

// The file's settings, without the address ones unless --with-address asks for them.
// False with the error printed (the status in *status) when the file is unusable.
bool ReadSettingsFile(const Invocation& call, std::vector<settingsfile::Setting>* settings,
                      int* status)
{
    const std::string& path = call.operands[0];
    std::string text;
    std::string error;
    const bool read =
        path == "-" ? ReadStandardInput(&text, &error)
                    : ReadRegularFile(path, settingsfile::MaxBytes, text, &error) == FileRead::Read;
    if (!read) {
        *status = Failed(call, error + "; nothing was written to any device");
        return false;
    }
    std::vector<settingsfile::Setting> all;
    if (!settingsfile::Read(text, &all, &error)) {
        std::string lines;
        // Puts the command and file name before each fault. For "a\nb" the first pass takes "a"
        // and goes on at 2, the second finds no line end, so min turns npos into the size 3 and
        // "b" is the last line.
        for (std::size_t start = 0; start < error.size();) {
            const std::size_t end = std::min(error.find('\n', start), error.size());
            lines += call.name + ": " + path + ": " + error.substr(start, end - start) + "\n";
            start = end + 1;
        }
        std::fprintf(stderr, "%snothing was written to any device\n", lines.c_str());
        *status = ExitUsage;
        return false;
    }
    // The address settings were checked with the rest, so a wrong one makes the file unusable even
    // when it would be left out here.
    for (settingsfile::Setting& setting : all) {
        if (call.withAddress || std::ranges::find(AddressKeys, setting.key) == AddressKeys.end()) {
            settings->push_back(std::move(setting));
        }
    }
    // settingsfile::Read refuses an empty "settings", so an empty list here means that the file
    // held address settings alone.
    if (settings->empty()) {
        *status = Misused(call, path + " holds only address settings (ip, mask, gateway, dhcp), "
                                       "which each device keeps without --with-address");
        return false;
    }
    return true;
}

// A line per device (or the JSON of them all); the status of the worst failure, the
// usage kind (a value the device's rules refuse) first.
int ReportImport(const Invocation& call, const std::vector<std::string>& devices,
                 std::size_t settingCount, const std::vector<Outcome>& outcomes)
{
    std::size_t failed = 0;
    int status = ExitSuccess;
    std::string text = "{\n  \"devices\": [";
    for (std::size_t d = 0; d < devices.size(); ++d) {
        const Outcome& outcome = outcomes[d];
        if (outcome.kind == Outcome::Kind::Failed) {
            ++failed;
            // The first failure sets the status and only ExitUsage replaces it. Failures of
            // ExitNoAnswer, ExitUsage and ExitFailure in that order end as ExitUsage; without the
            // middle one the result is ExitNoAnswer.
            status = status == ExitSuccess || outcome.status == ExitUsage ? outcome.status : status;
        }
        text += std::string(d == 0 ? "\n" : ",\n") + "    {\"device\": " + json::Quote(devices[d]) +
                ", \"outcome\": " + json::Quote(KindWord(outcome.kind)) +
                (outcome.kind == Outcome::Kind::Failed ? ", \"reason\": " + json::Quote(outcome.why)
                                                       : "") +
                "}";
        // With --json the reasons stand in the JSON, so the line per device is skipped; the count
        // of failures still goes to standard error below.
        if (call.json) {
            continue;
        }
        switch (outcome.kind) {
        case Outcome::Kind::Written:
            // The number is that of the settings taken from the file, not of those that changed:
            // with five in the file and one that differs, it says 5.
            std::printf("%s: written, %zu %s read back; they take effect when the device "
                        "restarts\n",
                        devices[d].c_str(), settingCount,
                        settingCount == 1 ? "setting" : "settings");
            break;
        case Outcome::Kind::Unchanged:
            std::printf("%s: unchanged, it holds these settings already\n", devices[d].c_str());
            break;
        case Outcome::Kind::Failed:
            // Standard output may be buffered; flushing it first keeps the lines in device order
            // when both streams go to the same place.
            std::fflush(stdout);
            std::fprintf(stderr, "%s: %s: failed: %s\n", call.name.c_str(), devices[d].c_str(),
                         outcome.why.c_str());
            break;
        }
    }
    if (call.json) {
        text += "\n  ],\n  \"failed\": " + std::to_string(failed) + "\n}\n";
        std::fputs(text.c_str(), stdout);
    }
    if (failed != 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "%zu of %zu %s failed\n", failed, devices.size(),
                     devices.size() == 1 ? "device" : "devices");
    }
    return status;
}

int Import(const Invocation& call)
{
    if (call.operands.size() < 2) {
        return Misused(call, "give the FILE and at least one DEVICE");
    }
    const std::vector<std::string> devices(call.operands.begin() + 1, call.operands.end());
    std::string error;
    // All names are checked before the file is even read, so a mistyped last DEVICE cannot leave
    // the earlier ones already written.
    for (const std::string& device : devices) {
        if (!lookup::CheckDeviceText(device, &error)) {
            return Misused(call, error + "; nothing was written to any device");
        }
    }
    if (call.withAddress && devices.size() > 1) {
        return Misused(call, "--with-address gives the file's address to the device: name one "
                             "DEVICE, or the devices would share one address");
    }
    std::vector<settingsfile::Setting> settings;
    int status = ExitSuccess;
    if (!ReadSettingsFile(call, &settings, &status)) {
        return status;
    }
    // This comes before the search, so a bad configuration ends the import with its own status and
    // no device is asked.
    if (!CheckDeviceConfiguration(call, &status)) {
        return status;
    }
    // The addresses are asked directly and one search finds the MAC texts; then each
    // device is read, written and read back on a thread of its own, at most
    // ParallelDevices at once.
    std::vector<DeviceEntry> answered;
    const std::vector<const DeviceEntry*> found =
        lookup::FindDevices(devices, call.timeoutMs, &answered);
    // Sized once, before the threads start: each worker writes only to the element of its own
    // device, so no lock is needed and the vector never moves under them.
    std::vector<Outcome> outcomes(devices.size());
    std::atomic<std::size_t> next = 0;
    {
        std::vector<std::jthread> workers;
        for (std::size_t i = 0; i < std::min(devices.size(), ParallelDevices); ++i) {
            workers.emplace_back([&] {
                // next++ is atomic and gives each index to one worker only; a worker stops at its
                // first index past the end. With 20 devices, 16 workers start and the four
                // remaining devices go to whichever finish first.
                for (std::size_t d = next++; d < devices.size(); d = next++) {
                    outcomes[d] = ImportTo(found[d], call, devices[d], settings);
                }
            });
        }
    }
    // The jthreads join when the block above closes, so every outcome is complete here. Without
    // that block the report could read elements still being written.
    return ReportImport(call, devices, settings.size(), outcomes);
}

// The option bits of an entry have to agree with its usage text, as the two are kept separately:
// an option described in the text but absent from the bits is not declared as taken.
const std::array Subcommands{
    Subcommand{"export",
               "Usage: pelrinctl export DEVICE [FILE] [--timeout MS] [--data-dir DIR]\n"
               "Writes the device's settings as JSON: show --json's object with \"version\": 1\n"
               "first, to FILE (replaced whole, never half-written) or to standard output\n"
               "when FILE is absent or \"-\". The file holds no password.\n"
               "  --timeout MS  how long DEVICE is waited for (default 1000)\n"
               "  --data-dir D  where the local names are kept (default "
               "$XDG_DATA_HOME/pelrin)\n",
               TimeoutOption | DataDirOption, Export},
    Subcommand{"import",
               "Usage: pelrinctl import FILE DEVICE... [--with-address] [--json] [--timeout MS]\n"
               "Writes the settings of FILE (written by export, or any subset of its\n"
               "\"settings\"; \"-\" reads standard input) to every DEVICE and reads them\n"
               "back, printing a line per device: written, unchanged, or failed and why.\n"
               "Every value is checked as set checks it before anything is sent: a wrong\n"
               "file changes no device.\n"
               "Each device keeps its own ip, mask, gateway and dhcp.\n"
               "  --with-address  write those too (to a single DEVICE only)\n"
               "  --timeout MS    how long the devices are waited for (default 1000)\n"
               "  --json          print {\"devices\": [{\"device\", \"outcome\", \"reason\"}...],\n"
               "                  \"failed\": N}\n",
               JsonOption | WithAddressOption | TimeoutOption, Import},
};

} // namespace

// The span refers to the array above, which lasts as long as the program, so callers may keep it.
std::span<const Subcommand> TransferSubcommands()
{
    return Subcommands;
}
