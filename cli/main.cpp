// pelrinctl: the devices and virtual ports of the window, from a terminal or a script.
#include "cli/DataDirectory.h"
#include "cli/Invocation.h"
#include "cli/Subcommand.h"
#include "core/CommandLine.h"

#include <charconv>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* Program = "pelrinctl";

enum OptionKey : int
{
    JsonKey = 0x100,
    TimeoutKey,
    DataDirKey,
    PasswordFileKey,
    WithAddressKey,
    HostKey,
    PortKey,
    ServerKey,
    LowLatencyKey,
    RangeKey,
    MetricsListenKey,
    ConfigKey,
};

struct SharedOption
{
    OptionFlag flag;
    option entry;
};

const SharedOption SharedOptions[] = {
    {JsonOption, {"json", no_argument, nullptr, JsonKey}},
    {TimeoutOption, {"timeout", required_argument, nullptr, TimeoutKey}},
    {DataDirOption, {"data-dir", required_argument, nullptr, DataDirKey}},
    {PasswordFileOption, {"password-file", required_argument, nullptr, PasswordFileKey}},
    {WithAddressOption, {"with-address", no_argument, nullptr, WithAddressKey}},
    {HostOption, {"host", required_argument, nullptr, HostKey}},
    {PortOption, {"port", required_argument, nullptr, PortKey}},
    {ServerOption, {"server", no_argument, nullptr, ServerKey}},
    {LowLatencyOption, {"low-latency", no_argument, nullptr, LowLatencyKey}},
    {RangeOption, {"range", required_argument, nullptr, RangeKey}},
    {MetricsListenOption, {"metrics-listen", required_argument, nullptr, MetricsListenKey}},
    {ConfigOption, {"config", required_argument, nullptr, ConfigKey}},
};

std::vector<Subcommand> AllSubcommands()
{
    std::vector<Subcommand> all;
    // The order of the groups is the order of the names in the usage text. The entries are copied
    // into one vector, which main keeps alive while a subcommand runs.
    for (const auto& group : {DeviceSubcommands(), MaintenanceSubcommands(), PortSubcommands(),
                              BridgeSubcommands(), TransferSubcommands()}) {
        all.insert(all.end(), group.begin(), group.end());
    }
    return all;
}

std::string Usage(const std::vector<Subcommand>& subcommands)
{
    std::string text = "Usage: pelrinctl SUBCOMMAND [OPTIONS] [OPERANDS]\n"
                       "       pelrinctl --help | --version\n"
                       "Manages serial device servers and virtual serial ports without the "
                       "window.\nSubcommands:";
    // The first name follows a space and the later ones a comma, giving "Subcommands: export,
    // import" without a trailing comma.
    const char* separator = " ";
    for (const Subcommand& subcommand : subcommands) {
        text += separator + std::string(subcommand.name);
        separator = ", ";
    }
    return text + "\n'pelrinctl SUBCOMMAND --help' describes one. Exit status: 0 success, 1 "
                  "failure, 2 usage error.\n";
}

bool TakeOption(Invocation& call, int key, const char* value, std::string* error)
{
    switch (key) {
    case JsonKey:
        call.json = true;
        return true;
    case TimeoutKey: {
        const std::string_view text(value);
        const auto [rest, status] =
            std::from_chars(text.data(), text.data() + text.size(), call.timeoutMs);
        if (status != std::errc() || rest != text.data() + text.size() || call.timeoutMs < 1) {
            *error =
                "--timeout takes a number of milliseconds above 0, not '" + std::string(text) + "'";
            return false;
        }
        return true;
    }
    case DataDirKey:
        call.dataDir = value;
        if (call.dataDir.empty()) {
            *error = "--data-dir needs a folder";
            return false;
        }
        return true;
    case PasswordFileKey:
        call.passwordFile = value;
        return true;
    case WithAddressKey:
        call.withAddress = true;
        return true;
    case HostKey:
        call.host = value;
        return true;
    case PortKey:
        call.portText = value;
        return true;
    case ServerKey:
        call.server = true;
        return true;
    case LowLatencyKey:
        call.lowLatency = true;
        return true;
    case RangeKey:
        call.range = value;
        if (call.range.empty()) {
            *error = "--range needs the addresses to ask";
            return false;
        }
        return true;
    case MetricsListenKey:
        call.metricsListen = value;
        return true;
    case ConfigKey:
        call.configFile = value;
        if (call.configFile.empty()) {
            *error = "--config needs a file";
            return false;
        }
        return true;
    default:
        return false;
    }
}

// argv[0] must be the last word of the subcommand's name, standing where a program name would,
// with the options and operands after it.
int RunSubcommand(const Subcommand& subcommand, int argc, const char* const* argv)
{
    Invocation call;
    call.name = std::string(Program) + " " + std::string(subcommand.name);
    // Set before parsing, so --data-dir replaces it when given.
    call.dataDir = DefaultDataDirectory();
    std::vector<option> options;
    for (const SharedOption& shared : SharedOptions) {
        // Only options in the subcommand's mask reach the parser; the others are not known to it.
        if (subcommand.options & shared.flag) {
            options.push_back(shared.entry);
        }
    }
    std::string error;
    const cmdline::Outcome outcome = cmdline::Parse(
        argc, argv, options,
        [&call](int key, const char* value, std::string* why) {
            return TakeOption(call, key, value, why);
        },
        call.operands, &error);
    // Anything but Run, such as a parse error, is answered here, and the subcommand's own function
    // is not called.
    if (outcome != cmdline::Outcome::Run) {
        return cmdline::Answer(outcome, call.name.c_str(), subcommand.usage, error);
    }
    return subcommand.run(call);
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    const std::vector<Subcommand> subcommands = AllSubcommands();
    // A first argument that does not start with '-' is taken as a subcommand name; everything else
    // goes to the program's own parsing below.
    if (argc >= 2 && argv[1][0] != '-') {
        const std::string first = argv[1];
        // Names can have one or two words. A two-word match passes argv + 2, so that the second
        // word becomes argv[0]. With just one word given, this stays empty.
        const std::string both = argc >= 3 ? first + " " + argv[2] : std::string();
        std::string seconds; // the second words of the subcommands that start with first
        for (const Subcommand& subcommand : subcommands) {
            if (subcommand.name == first) {
                return RunSubcommand(subcommand, argc - 1, argv + 1);
            }
            if (subcommand.name == both) {
                return RunSubcommand(subcommand, argc - 2, argv + 2);
            }
            // The added space makes only whole first words count: "po" does not match a name
            // starting with "port ". The words gathered here are suggested when the first word
            // alone is not a subcommand.
            if (subcommand.name.starts_with(first + " ")) {
                seconds += (seconds.empty() ? "" : ", ") +
                           std::string(subcommand.name.substr(first.size() + 1));
            }
        }
        return cmdline::Answer(cmdline::Outcome::Error, Program, "",
                               seconds.empty() ? "unknown subcommand '" + first + "'"
                                               : "'" + first + "' takes one of: " + seconds);
    }
    std::vector<std::string> operands;
    std::string error;
    cmdline::Outcome outcome = cmdline::Parse(
        argc, argv, {}, [](int, const char*, std::string*) { return false; }, operands, &error);
    // Arguments that parse without complaint still name no subcommand, so a successful parse is
    // turned into a usage error.
    if (outcome == cmdline::Outcome::Run) {
        outcome = cmdline::Outcome::Error;
        error = "give a subcommand";
    }
    const std::string usage = Usage(subcommands);
    return cmdline::Answer(outcome, Program, usage.c_str(), error);
}
