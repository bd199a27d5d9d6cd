// pelrinctl holds every value to the device core's rules, finds a device by its address
// alone, and names a wrong configuration instead of searching around it.
#include "devices/DeviceNameTable.h"
#include "platform/setting/setting.h"
#include "tests/cli/CtlRun.h"
#include "tests/cli/DeviceReads.h"
#include "tests/support/ConvsimProcess.h"
#include "tests/support/FieldValueCases.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace {

// Compares whole blocks byte by byte, so a change in bytes that no setting key shows is noticed
// too.
bool Same(const ConverterSettings& a, const ConverterSettings& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each case is one key and value with the verdict expected for it. The device is read before and
// after directly, not through pelrinctl, so the tool's own report is checked against what the
// device holds.
TEST(CtlRules, SetFollowsTheSharedTable)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(1));
    const DeviceEntry device = convsim.Entry(0);
    for (const FieldValueCase& c : FieldValueCases) {
        const std::string assignment = std::string(c.key) + "=" + c.value;
        SCOPED_TRACE(assignment);
        // Read anew for each case, because a value that was taken changes the block the next case
        // starts from.
        const ConverterSettings before = ReadBlock(device);
        const CtlResult result = RunCtl({"set", convsim.IpText(0), assignment});
        const ConverterSettings after = ReadBlock(device);
        if (c.taken) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            // The setting has to read back as the very text that was given, so a taken value is
            // one already written in the form Shown prints.
            EXPECT_EQ(Shown(after, c.key), c.value);
        } else {
            EXPECT_EQ(result.exitCode, 2) << result.out;
            EXPECT_NE(result.err.find(assignment), std::string::npos) << result.err;
            EXPECT_NE(result.err.find("nothing was changed"), std::string::npos) << result.err;
            // The exit code and the message are not enough: the block itself must show that
            // nothing was written.
            EXPECT_TRUE(Same(after, before));
        }
    }
}

TEST(CtlRules, ImportRefusesWhatSetRefuses)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(1));
    TempDir dir;
    const std::string file = dir.File("ports.json");
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before pelrinctl opens it. Two of the three values are wrong and baud is good.
    std::ofstream(file) << "{\"version\": 1, \"settings\": {\"local-port\": 70000, "
                           "\"remote-ip\": \"127.000.0.1\", \"baud\": 9600}}";
    const ConverterSettings before = ReadBlock(convsim.Entry(0));
    const CtlResult result = RunCtl({"import", file, convsim.IpText(0)});
    EXPECT_EQ(result.exitCode, 2);
    // Both wrong values are named in one run, and the good baud must not be written on its own.
    EXPECT_NE(result.err.find("local-port=70000: a port is 1 to 65535"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("remote-ip=127.000.0.1"), std::string::npos) << result.err;
    EXPECT_TRUE(Same(ReadBlock(convsim.Entry(0)), before));
}

TEST(CtlRules, SetRefusesAKeyGivenTwiceAndPrintsJson)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(1));
    const ConverterSettings before = ReadBlock(convsim.Entry(0));
    // Both values would be valid alone; the repetition is the reason for the refusal.
    const CtlResult twice =
        RunCtl({"set", convsim.IpText(0), "local-port=5000", "local-port=5001"});
    EXPECT_EQ(twice.exitCode, 2);
    EXPECT_NE(twice.err.find("the key 'local-port' is given twice"), std::string::npos)
        << twice.err;
    EXPECT_TRUE(Same(ReadBlock(convsim.Entry(0)), before));

    const CtlResult one = RunCtl({"set", convsim.IpText(0), "local-port=5000"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    EXPECT_NE(one.out.find(": 1 setting written and read back;"), std::string::npos) << one.out;
    // Under "written" stand just the keys given, the port as a number and the mode as text.
    const CtlResult json =
        RunCtl({"set", convsim.IpText(0), "local-port=5001", "mode=UDP", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out, "{\n  \"mac\": \"" + ConvsimProcess::MacText(0) +
                            "\",\n  \"answered-from\": \"" + convsim.IpText(0) +
                            "\",\n  \"written\": {\n    \"local-port\": 5001,\n    \"mode\": "
                            "\"UDP\"\n  },\n  \"read-back\": true\n}\n");
}

TEST(CtlRules, ADeviceByAddressIsAskedThereWhateverTheSearchTargets)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(2));
    // The search asks an address where no device is: only a unicast question reaches them.
    const std::vector<std::string> elsewhere{"PELRIN_DISCOVERY_ADDRS=127.0.0.250"};
    // A search that finds nothing is still a success with exit code 0; the count goes to standard
    // error.
    const CtlResult search = RunCtl({"search", "--timeout", "300"}, elsewhere);
    ASSERT_EQ(search.exitCode, 0) << search.err;
    EXPECT_NE(search.err.find("0 devices found"), std::string::npos) << search.err;

    const CtlResult show = RunCtl({"show", convsim.IpText(1), "--json"}, elsewhere);
    ASSERT_EQ(show.exitCode, 0) << show.err;
    // The MAC shows that the device asked for has answered, and not its neighbour, as two are
    // running.
    EXPECT_NE(show.out.find("\"mac\": \"" + ConvsimProcess::MacText(1) + "\""), std::string::npos)
        << show.out;
    const CtlResult restart = RunCtl({"restart", convsim.IpText(0), "--json"}, elsewhere);
    ASSERT_EQ(restart.exitCode, 0) << restart.err;
    EXPECT_NE(restart.out.find("\"restarting\": true"), std::string::npos) << restart.out;

    // A MAC still needs a search, which finds nothing there.
    const CtlResult byMac =
        RunCtl({"show", ConvsimProcess::MacText(1), "--timeout", "300"}, elsewhere);
    // Exit code 3 means that no device answered, unlike the empty search above, which asked for
    // none in particular.
    EXPECT_EQ(byMac.exitCode, 3);
    EXPECT_NE(byMac.err.find("0 devices answered"), std::string::npos) << byMac.err;
}

TEST(CtlRules, ARefusalIsToldApartFromSilence)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(1));
    // The emulated devices live on loopback and refuse any other address of their own.
    const CtlResult refused = RunCtl({"set", convsim.IpText(0), "ip=10.0.0.5"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("was refused by the device"), std::string::npos) << refused.err;

    const CtlResult silent = RunCtl({"restart", "127.0.0.3", "--timeout", "300"});
    EXPECT_EQ(silent.exitCode, 3);
    EXPECT_NE(silent.err.find("no device answered at 127.0.0.3"), std::string::npos) << silent.err;
}

// Besides the two forms named below, variable may be the single word folder, which puts a
// directory where the search file should be. The last member is a part of the message that has to
// name the fault.
struct ConfigCase
{
    const char* variable; // NAME=value, or a search file's text after "file:"
    int exitCode;
    const char* named;
};

void PrintTo(const ConfigCase& c, std::ostream* out)
{
    *out << c.variable;
}

class CtlConfiguration : public testing::TestWithParam<ConfigCase>
{
};

TEST_P(CtlConfiguration, IsNamedWithItsReasonAndNothingIsSent)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(1));
    TempDir dir;
    std::vector<std::string> env;
    const std::string variable = GetParam().variable;
    if (variable.starts_with("file:")) {
        std::ofstream(dir.File("search")) << variable.substr(5);
        env.push_back("PELRIN_SEARCH_FILE=" + dir.File("search"));
    } else if (variable == "folder") {
        ASSERT_EQ(mkdir(dir.File("search").c_str(), 0700), 0);
        env.push_back("PELRIN_SEARCH_FILE=" + dir.File("search"));
    } else {
        env.push_back(variable);
    }
    const ConverterSettings before = ReadBlock(convsim.Entry(0));
    // The second command has a good address and a good value and would need no search. It must
    // fail all the same, since a wrong configuration is refused before anything goes out.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"search"},
          std::vector<std::string>{"set", convsim.IpText(0), "local-port=6000"}}) {
        const CtlResult result = RunCtl(args, env);
        EXPECT_EQ(result.exitCode, GetParam().exitCode) << args[0] << ": " << result.err;
        EXPECT_NE(result.err.find(GetParam().named), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    EXPECT_TRUE(Same(ReadBlock(convsim.Entry(0)), before));
}

// A setting that is wrong in its text gives 2, a search file that cannot be read as one gives 1.
// In the file case the first line is good, so one bad line is enough to refuse the whole file.
INSTANTIATE_TEST_SUITE_P(
    Cases, CtlConfiguration,
    testing::Values(
        ConfigCase{"PELRIN_DISCOVERY_ADDRS=bogus", 2,
                   "PELRIN_DISCOVERY_ADDRS: 'bogus': not an IPv4 address"},
        ConfigCase{"PELRIN_DISCOVERY_ADDRS=# nothing", 2, "names no address"},
        ConfigCase{"PELRIN_DEVICE_PORT=abc", 2, "PELRIN_DEVICE_PORT='abc': not a port number"},
        ConfigCase{"PELRIN_DEVICE_PORT=70000", 2, "PELRIN_DEVICE_PORT='70000'"},
        ConfigCase{"file:127.0.0.1\n10.0.0.0/8\n", 2, "'10.0.0.0/8': covers more than a /16"},
        ConfigCase{"folder", 1, "not a regular file"}));

// The parameterized cases above run under the name Cases/CtlConfiguration, so this plain test
// forms a suite of its own and takes no parameter. No emulated device is started, as the folder is
// refused first.
TEST(CtlConfiguration, AMissingDataDirectoryIsNamed)
{
    for (const char* subcommand : {"ports", "search"}) {
        const CtlResult result = RunCtl({subcommand, "--data-dir", "/nonexistent/pelrin"});
        EXPECT_EQ(result.exitCode, 2) << subcommand;
        EXPECT_NE(result.err.find("--data-dir /nonexistent/pelrin: no such folder"),
                  std::string::npos)
            << result.err;
    }
}

TEST(CtlRules, NamesHoldNoControlsAndTheTableShowsNoneRaw)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(1));
    TempDir data;
    // The second name holds the terminal sequence that clears the screen, which a raw listing
    // would carry out.
    for (const char* name : {"a\nb", "a\x1b[2Jb"}) {
        const CtlResult result =
            RunCtl({"name", convsim.IpText(0), name, "--data-dir", data.Path()});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("control character"), std::string::npos) << result.err;
    }
    // A file from elsewhere may hold one: the table shows it escaped.
    DeviceNameTable names;
    // Writes the name through the table class, past the check in the name command.
    names.StoreDeviceName(ConvsimProcess::MacText(0), "x\x1b[2Jy");
    ASSERT_TRUE(names.SaveDeviceNames(data.File(DeviceNameFileName)));
    const CtlResult search = RunCtl({"search", "--data-dir", data.Path()});
    ASSERT_EQ(search.exitCode, 0) << search.err;
    EXPECT_EQ(search.out.find('\x1b'), std::string::npos);
    // The escape byte is shown as the four characters \x1B, and the rest of the name stands
    // unchanged.
    EXPECT_NE(search.out.find("x\\x1B[2Jy"), std::string::npos) << search.out;

    const CtlResult named =
        RunCtl({"name", convsim.IpText(0), "泵站", "--json", "--data-dir", data.Path()});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    // Characters outside ASCII are no controls: they are accepted and appear in the JSON as they
    // are.
    EXPECT_NE(named.out.find("\"name\": \"泵站\""), std::string::npos) << named.out;
}

} // namespace
