#pragma once

#include <functional>
#include <getopt.h>
#include <span>
#include <string>
#include <vector>

// The command lines of the Qt-free programs, read with getopt_long(3): options may stand
// anywhere before "--", a value follows its option as "--name value" or "--name=value",
// and every program answers --help (-h) and --version the same way.
namespace cmdline {

enum class Outcome
{
    Run,
    Help,
    Version,
    Error,
};

// Takes one of the program's options: key is the option's val, value its argument (null
// for an option without one). False with *error filled refuses the command line.
using OptionHandler = std::function<bool(int key, const char* value, std::string* error)>;

// Reads argv against the program's own long options (getopt_long's table without its
// closing entry; --help and --version are added). Options are handed to onOption in the
// order given; the first --help or --version ends the reading. A long option must be
// spelt out: getopt's abbreviations would let a typo pass for another option. What is no
// option is appended to operands.
[[nodiscard]] Outcome Parse(int argc, const char* const* argv, std::span<const option> options,
                            const OptionHandler& onOption, std::vector<std::string>& operands,
                            std::string* error);

// Shows what Parse found on the right stream and returns the exit status for it: the
// usage text or "<program> <version>" on standard output with 0, a usage error on
// standard error with 2. Only for Help, Version and Error.
int Answer(Outcome outcome, const char* program, const char* usage, const std::string& error);

} // namespace cmdline
