#include "core/CommandLine.h"

#include "core/ErrorText.h"
#include "core/Version.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace cmdline {
namespace {

enum StandardKey : int
{
    HelpKey = 'h',
    VersionKey = 0x10000, // beyond any character a program uses for its own options
};

// The text the user typed for the option getopt_long just returned.
std::string_view OptionText(const char* const* argv, int optionEnd, const char* value)
{
    const char* text = argv[optionEnd - 1];
    if (value && value == text) {
        text = argv[optionEnd - 2]; // the value came as the next argument
    }
    const std::string_view word(text);
    return word.substr(0, word.find('='));
}

} // namespace

Outcome Parse(int argc, const char* const* argv, std::span<const option> options,
              const OptionHandler& onOption, std::vector<std::string>& operands, std::string* error)
{
    std::vector<option> table(options.begin(), options.end());
    table.push_back({"help", no_argument, nullptr, HelpKey});
    table.push_back({"version", no_argument, nullptr, VersionKey});
    table.push_back({nullptr, 0, nullptr, 0});
    // getopt_long reorders the pointers it is given; the caller's array stays as it was.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        args.push_back(const_cast<char*>(argv[i]));
    }
    args.push_back(nullptr);

    optind = 0; // start afresh, whatever an earlier reading left behind
    opterr = 0;
    for (;;) {
        int index = -1;
        const int key = getopt_long(argc, args.data(), ":h", table.data(), &index);
        if (key == -1) {
            break;
        }
        const char* typed = args[static_cast<std::size_t>(optind - 1)];
        if (key == '?') {
            // A long option is named as typed (it may carry a value it takes none of).
            const bool longOption = std::string_view(typed).starts_with("--") || optopt == 0;
            Fail(error, "unknown option '" +
                            (longOption ? std::string(typed) : "-" + std::string(1, char(optopt))) +
                            "'");
            return Outcome::Error;
        }
        if (key == ':') {
            Fail(error, std::string(typed) + " needs a value");
            return Outcome::Error;
        }
        if (index >= 0) {
            const std::string_view spelt = OptionText(args.data(), optind, optarg);
            if (spelt.substr(2) != table[static_cast<std::size_t>(index)].name) {
                Fail(error, "unknown option '" + std::string(spelt) + "'");
                return Outcome::Error;
            }
        }
        if (key == HelpKey) {
            return Outcome::Help;
        }
        if (key == VersionKey) {
            return Outcome::Version;
        }
        if (!onOption(key, optarg, error)) {
            return Outcome::Error;
        }
    }
    for (int i = optind; i < argc; ++i) {
        operands.emplace_back(args[static_cast<std::size_t>(i)]);
    }
    return Outcome::Run;
}

int Answer(Outcome outcome, const char* program, const char* usage, const std::string& error)
{
    switch (outcome) {
    case Outcome::Help:
        std::fputs(usage, stdout);
        return 0;
    case Outcome::Version:
        std::printf("%s %s\n", program, pelrin::Version);
        return 0;
    case Outcome::Run:
    case Outcome::Error:
        break;
    }
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, error.c_str(), program);
    return 2;
}

} // namespace cmdline
