// The getopt_long reading shared by the Qt-free programs.
#include "core/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The option table hands these values to the callback as its key.
enum Key : int
{
    FlagKey = 1,
    ValueKey,
};

constexpr option Options[] = {
    {"flag", no_argument, nullptr, FlagKey},
    {"value", required_argument, nullptr, ValueKey},
};

struct Reading
{
    cmdline::Outcome outcome;
    std::vector<std::string> taken; // "flag" or "value=<text>", in order
    std::vector<std::string> operands;
    std::string error;
};

// Runs one full parse and records everything it reports, so that a test can compare it piece by
// piece. Outcome and error text are kept together with what the callback took.
Reading Read(std::vector<const char*> args)
{
    // Parsing starts after the first argument, which is the program's name by convention; without
    // it the first real argument would be skipped.
    args.insert(args.begin(), "program");
    Reading reading{};
    reading.outcome = cmdline::Parse(
        static_cast<int>(args.size()), args.data(), Options,
        [&](int key, const char* value, std::string* error) {
            // The key is tested first because a flag comes without a value, and a string must not
            // be built from a null pointer.
            if (key == ValueKey && std::string(value) == "bad") {
                *error = "--value refuses bad";
                // Refusing a value ends the parse with an error, even when --help follows.
                return false;
            }
            reading.taken.push_back(key == FlagKey ? "flag" : "value=" + std::string(value));
            return true;
        },
        reading.operands, &reading.error);
    return reading;
}

// Lists left out of a case are empty and still compared, so such a case expects no options and no
// operands.
struct Case
{
    std::vector<const char*> args;
    cmdline::Outcome outcome;
    std::vector<std::string> taken = {};
    std::vector<std::string> operands = {};
};

class CommandLineTable : public testing::TestWithParam<Case>
{
};

TEST_P(CommandLineTable, ReadsOrRefuses)
{
    const Case& c = GetParam();
    const Reading reading = Read(c.args);
    ASSERT_EQ(reading.outcome, c.outcome) << reading.error;
    // What was taken before an error is left open: only the presence of a message is checked.
    if (c.outcome == cmdline::Outcome::Error) {
        EXPECT_FALSE(reading.error.empty());
        return;
    }
    EXPECT_EQ(reading.taken, c.taken);
    EXPECT_EQ(reading.operands, c.operands);
}

using cmdline::Outcome;
// Operands may stand between options, and after "--" everything is an operand, even "--flag".
// --help ends the reading: in the case with "junk" the later --bogus is not refused, and the
// operand before it is not reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTable,
    testing::Values(
        Case{{}, Outcome::Run}, Case{{"a", "--flag", "b"}, Outcome::Run, {"flag"}, {"a", "b"}},
        Case{{"--value", "x", "--value=y"}, Outcome::Run, {"value=x", "value=y"}},
        Case{{"--value", "--flag"}, Outcome::Run, {"value=--flag"}}, // a value is taken as is
        Case{{"--", "--flag", "-"}, Outcome::Run, {}, {"--flag", "-"}},
        Case{{"-"}, Outcome::Run, {}, {"-"}}, Case{{"--fla"}, Outcome::Error}, // no abbreviations
        Case{{"--val=x"}, Outcome::Error},                                     // nor with a value
        Case{{"--val", "x"}, Outcome::Error}, // nor with the value apart
        Case{{"--flagx"}, Outcome::Error}, Case{{"--flag=1"}, Outcome::Error}, // takes no value
        Case{{"--value"}, Outcome::Error},                                     // needs one
        Case{{"-x"}, Outcome::Error}, Case{{"-1"}, Outcome::Error},
        Case{{"--value", "bad", "--help"}, Outcome::Error}, // in order: the refusal first
        Case{{"junk", "--help", "--bogus"}, Outcome::Help}, Case{{"-h"}, Outcome::Help},
        Case{{"--version", "--bogus"}, Outcome::Version}, Case{{"--vers"}, Outcome::Error}),
    [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

TEST(CommandLine, ReadsAgainFromTheStart)
{
    // getopt keeps its position in globals: a second reading must not begin where the
    // first one ended.
    EXPECT_EQ(Read({"--flag", "x"}).taken, std::vector<std::string>{"flag"});
    // A start at the end of the first reading would miss --value and leave the list empty.
    EXPECT_EQ(Read({"--value", "v"}).taken, std::vector<std::string>{"value=v"});
}

// The message repeats the option as it was typed: --fla is not completed to --flag. A known option
// without its value gets a different text.
TEST(CommandLine, NamesTheOffendingOption)
{
    EXPECT_EQ(Read({"--bogus"}).error, "unknown option '--bogus'");
    EXPECT_EQ(Read({"--fla"}).error, "unknown option '--fla'");
    EXPECT_EQ(Read({"-q"}).error, "unknown option '-q'");
    EXPECT_EQ(Read({"--value"}).error, "--value needs a value");
}

} // namespace
