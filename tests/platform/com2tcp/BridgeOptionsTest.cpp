/*
 * Runs com2tcp command lines through BridgeOptions::Parse, without starting a bridge, and compares
 * the outcome with what each row expects. A parameterised table covers the device, host, port and
 * flags; two further tests cover help and the report descriptor. Rows hold the words after the
 * program name, so the tests put "com2tcp" in front before they parse. A refused line is checked
 * for its refusal, not for what it left in the options.
 */
#include "platform/com2tcp/BridgeOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case
{
    std::vector<const char*> args; // after the program name
    bool valid;
    // The defaults from here on let a refused row stop after valid: the test returns before it
    // compares any of them.
    bool telnet = false;
    std::string device = {};
    std::string host = {};
    int port = 0;
    bool lowLatency = false;
};

class BridgeOptionsTable : public testing::TestWithParam<Case>
{
};

TEST_P(BridgeOptionsTable, ParsesOrRefuses)
{
    const Case& c = GetParam();
    // The count given to Parse includes the program name: the row {"/dev/pts/3", "0"} is passed as
    // three words.
    std::vector<const char*> argv{"com2tcp"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    BridgeOptions options;
    std::string error;
    const bool ok =
        BridgeOptions::Parse(static_cast<int>(argv.size()), argv.data(), options, &error);
    ASSERT_EQ(ok, c.valid) << error;
    if (!ok) {
        EXPECT_FALSE(error.empty());
        return;
    }
    EXPECT_EQ(options.telnet, c.telnet);
    EXPECT_EQ(options.devicePath, c.device);
    EXPECT_EQ(options.host, c.host);
    // Server mode is expected exactly when the row has no host: {"/dev/pts/3", "0"} listens,
    // {"/dev/ttyUSB0", "localhost", "65535"} is a client.
    EXPECT_EQ(options.ServerMode(), c.host.empty());
    EXPECT_EQ(options.port, c.port);
    EXPECT_EQ(options.lowLatency, c.lowLatency);
}

// Test names come from the row's index, starting at case0, so a row inserted in the middle renames
// all those after it.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, BridgeOptionsTable,
    testing::Values(
        // The two shapes the port commands launch.
        Case{{"--telnet", "/run/vcom/CON5", "127.0.1.1", "4001"},
             true,
             true,
             "/run/vcom/CON5",
             "127.0.1.1",
             4001},
        Case{{"--telnet", "/run/vcom/CON12", "5000"}, true, true, "/run/vcom/CON12", "", 5000},
        Case{{"/dev/ttyUSB0", "localhost", "65535"},
             true,
             false,
             "/dev/ttyUSB0",
             "localhost",
             65535},
        Case{{"/dev/pts/3", "0"}, true, false, "/dev/pts/3", "", 0}, // any free port
        Case{{"--", "-odd-name", "7"}, true, false, "-odd-name", "", 7}, Case{{}, false},
        Case{{"--telnet"}, false}, Case{{"/dev/pts/3"}, false},
        Case{{"/dev/pts/3", "host", "1", "extra"}, false},
        Case{{"--telnt", "/dev/pts/3", "5000"}, false}, Case{{"/dev/pts/3", "65536"}, false},
        Case{{"/dev/pts/3", "-1"}, false}, Case{{"/dev/pts/3", "50x"}, false},
        Case{{"/dev/pts/3", ""}, false}, Case{{"/dev/pts/3", "99999999999999999999"}, false},
        Case{{"/dev/pts/3", "host", "0"}, false}, // a client needs a real port
        Case{{"/dev/pts/3", "", "4001"}, false}, Case{{"", "4001"}, false},
        // Off unless asked for, before or after the other options; a word of its own.
        Case{{"--low-latency", "--telnet", "/run/vcom/CON5", "127.0.1.1", "4001"},
             true,
             true,
             "/run/vcom/CON5",
             "127.0.1.1",
             4001,
             true},
        Case{{"--telnet", "--no-direct", "--low-latency", "/run/vcom/CON5", "5000"},
             true,
             true,
             "/run/vcom/CON5",
             "",
             5000,
             true},
        Case{{"--low-latency=1", "/run/vcom/CON5", "5000"}, false}),
    [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

TEST(BridgeOptions, HelpWinsOverEverythingElse)
{
    // A lone word such as "garbage" has no port beside it and would be refused; with --help in
    // front the line must parse.
    const char* argv[] = {"com2tcp", "--help", "garbage"};
    BridgeOptions options;
    ASSERT_TRUE(BridgeOptions::Parse(3, argv, options));
    EXPECT_TRUE(options.help);
}

TEST(BridgeOptions, ReportDescriptorInBothSpellings)
{
    struct
    {
        std::vector<const char*> args;
        bool valid;
        // An accepted line without the option must yield -1; the 0 in refused rows is never
        // compared.
        int fd;
    } cases[] = {
        {{"--report-fd", "3", "/dev/pts/3", "5000"}, true, 3},
        {{"--report-fd=7", "/dev/pts/3", "5000"}, true, 7},
        {{"/dev/pts/3", "5000"}, true, -1},
        {{"--report-fd", "/dev/pts/3", "5000"}, false, 0},
        {{"--report-fd=-1", "/dev/pts/3", "5000"}, false, 0},
        {{"--report-fd=", "/dev/pts/3", "5000"}, false, 0},
        {{"/dev/pts/3", "5000", "--report-fd"}, false, 0},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"com2tcp"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        BridgeOptions options;
        // No error text is requested here, so the row's first word is printed to identify a
        // failure.
        ASSERT_EQ(BridgeOptions::Parse(static_cast<int>(argv.size()), argv.data(), options),
                  c.valid)
            << c.args[0];
        if (c.valid) {
            EXPECT_EQ(options.reportFd, c.fd);
            EXPECT_EQ(options.devicePath, "/dev/pts/3");
        }
    }
}

} // namespace
