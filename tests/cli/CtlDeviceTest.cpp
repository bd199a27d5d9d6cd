// pelrinctl's device subcommands, run as a user runs them, against emulated devices.
#include "core/AtomicFile.h"
#include "core/Version.h"
#include "devices/DeviceNameTable.h"
#include "devices/SettingKeys.h"
#include "platform/setting/setting.h"
#include "tests/cli/CtlRun.h"
#include "tests/cli/DeviceReads.h"
#include "tests/support/ConvsimProcess.h"
#include "tests/support/HeldPort.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

namespace {

// Each "mac" of a search's JSON, in order.
std::vector<std::string> Macs(const std::string& json)
{
    std::vector<std::string> macs;
    const std::string field = "\"mac\": \"";
    // Once at stands past the field's opening quote, the next find starts inside the value just
    // taken, so every turn moves forward and the loop ends. A value runs up to the next double
    // quote, and text without the field gives an empty list.
    for (std::size_t at = json.find(field); at != std::string::npos; at = json.find(field, at)) {
        at += field.size();
        macs.push_back(json.substr(at, json.find('"', at) - at));
    }
    return macs;
}

TEST(CtlSearch, ListsAThousandDevicesInJson)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(1000));
    const CtlResult result = RunCtl({"search", "--json", "--timeout", "5000"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> macs = Macs(result.out);
    ASSERT_EQ(macs.size(), 1000u);
    // The count alone is not enough: a list of 1000 MACs could hold one device twice and miss
    // another.
    const std::set<std::string> distinct(macs.begin(), macs.end());
    EXPECT_EQ(distinct.size(), 1000u);
    // MacText counts devices from 0 while the printed numbers start at 1, so with 1000 devices the
    // last ones are 999 and 1000.
    EXPECT_TRUE(distinct.contains(ConvsimProcess::MacText(999)));
    EXPECT_NE(result.out.find("\"number\": 1000,"), std::string::npos);
}

TEST(CtlSearch, ListsEveryDeviceBeyondTheWindowsThousand)
{
    constexpr int Devices = 1200;
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(Devices));
    const CtlResult result = RunCtl({"search"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The count goes to standard error and the rows to standard output. Comparing the whole of
    // standard error also proves that no warning came with it.
    EXPECT_EQ(result.err, "1200 devices found\n");
    // The first and last device, and the pair on either side of the thousandth, where a list cut
    // at 1000 would end.
    for (const int i : {0, 999, 1000, Devices - 1}) {
        EXPECT_NE(result.out.find(ConvsimProcess::MacText(i)), std::string::npos) << i;
    }
    // The newline before and the space after tie the match to a row number at the start of a line,
    // so digits inside an address or a MAC cannot satisfy it.
    EXPECT_NE(result.out.find("\n1200 "), std::string::npos) << "no row numbered 1200";
}

// A search file of /16 entries once made one search sweep for minutes; now the sweep
// stops at 65536 addresses and pelrinctl names the rest.
TEST(CtlSearch, NamesWhatTheSweepOfASearchFileLeavesOut)
{
    TempDir config;
    std::filesystem::create_directories(config.File("pelrin"));
    // The first /16 has 65534 host addresses, which leaves room for two more under the limit of
    // 65536. The /29 has hosts .1 to .6, so .1 and .2 still fit and .3 to .6 are left out. The
    // twelve /16 entries that follow find no room at all.
    std::string text = "127.77.0.0/16\n127.78.0.0/29\n";
    for (int i = 0; i < 12; ++i) {
        text += "127." + std::to_string(100 + i) + ".0.0/16\n";
    }
    ASSERT_TRUE(WriteFileAtomically(config.File("pelrin/search"), text));
    // The port is held for the whole test and nothing replies on it, so the sweep meets no device
    // and the search ends with 0 found, still with exit status 0.
    const HeldUdpPort silent;
    const CtlResult result = RunCtl({"search", "--timeout", "100"},
                                    {"XDG_CONFIG_HOME=" + config.Path(),
                                     "PELRIN_DEVICE_PORT=" + std::to_string(silent.Port())});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string named = "pelrinctl: left out of the sweep, which covers at most 65536 "
                              "addresses: ";
    EXPECT_NE(result.err.find(named + "127.78.0.3-127.78.0.6\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(named + "127.100.0.1-127.100.255.254\n"), std::string::npos);
    EXPECT_NE(result.err.find(named + "127.108.0.1-127.108.255.254\n"), std::string::npos);
    // Ten ranges are named in full: the rest of the /29, then 127.100 to 127.108. The entries
    // 127.109, 127.110 and 127.111 are only counted, as the 3 more ranges.
    EXPECT_EQ(result.err.find("127.109.0.1"), std::string::npos) << "more than ten named";
    EXPECT_NE(result.err.find("pelrinctl: 3 more ranges left out of the sweep\n"),
              std::string::npos);
    // 4 addresses of the /29 and 65534 from each of the twelve /16 entries, 786412 together. The
    // total includes the ranges that were only counted.
    EXPECT_NE(result.err.find("pelrinctl: " + std::to_string(4 + 12 * 65534) +
                              " addresses left out of the sweep in all\n"),
              std::string::npos);
    EXPECT_NE(result.err.find("0 devices found\n"), std::string::npos);
}

TEST(CtlSearch, TableShowsTheLocalName)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(2));
    TempDir data;
    DeviceNameTable names;
    // The table is given GBK bytes, while the search must print the name as UTF-8, so the match
    // below also covers the conversion.
    names.StoreDeviceName(ConvsimProcess::MacText(1), "\xB2\xE2\xCA\xD4"); // 测试 in GBK
    ASSERT_TRUE(names.SaveDeviceNames(data.File(DeviceNameFileName)));
    const CtlResult result = RunCtl({"search", "--data-dir", data.Path()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("NO.  MODEL     IP"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(ConvsimProcess::MacText(1) + "  测试"), std::string::npos)
        << result.out;
}

// Changes several settings in one command with the device named by MAC, then checks the result two
// ways: by reading the block through the library, and by comparing what show prints with that same
// block.
TEST(CtlSet, SetThenShowAndTheLibraryAgree)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(3));
    const DeviceEntry device = convsim.Entry(1);
    // Read before the change, so that the settings left out of the command can be compared
    // afterwards.
    const ConverterSettings before = ReadBlock(device);
    const CtlResult set =
        RunCtl({"set", ConvsimProcess::MacText(1), "mode=TCP Client", "remote-ip=127.0.0.9",
                "remote-port=6001", "baud=57600", "byte-timeout=25", "max-packet=256",
                "tarvik-mode=on", "dhcp=DISABLE", "mask=255.255.0.0"});
    ASSERT_EQ(set.exitCode, 0) << set.err;

    const ConverterSettings after = ReadBlock(device);
    EXPECT_EQ(after.workMode, WorkModeTcpClient);
    EXPECT_STREQ(after.remoteIpText, "127.0.0.9");
    EXPECT_EQ(after.remotePort, 6001);
    EXPECT_EQ(after.baudRate, 57600);
    EXPECT_EQ(after.byteTimeoutMs, 25);
    EXPECT_EQ(after.maxPacketLength, 256);
    EXPECT_EQ(after.tarvikMode, 1);
    // The field holds the opposite sense of the setting: dhcp=DISABLE must read back as 1.
    EXPECT_EQ(after.dhcpOff, 1);
    EXPECT_STREQ(after.maskText, "255.255.0.0");
    // What was not named stays as the device had it.
    EXPECT_STREQ(after.ipText, before.ipText);
    EXPECT_EQ(after.localPort, before.localPort);
    EXPECT_EQ(std::memcmp(after.untouched120, before.untouched120, sizeof after.untouched120), 0);

    // show, by the device's IP address this time, prints what the library reads.
    const CtlResult show = RunCtl({"show", convsim.IpText(1), "--json"});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    // Going through SettingKeys, not a list written here, means a key added there is checked in
    // show's JSON without a change to this test. Numeric settings are expected bare and the others
    // in quotes.
    for (std::string_view key : fields::SettingKeys()) {
        const std::string value = Shown(after, key);
        const std::string expected = "\"" + std::string(key) + "\": " +
                                     (fields::IsNumericSetting(key) ? value : "\"" + value + "\"");
        EXPECT_NE(show.out.find(expected), std::string::npos) << expected << "\n" << show.out;
    }
    const CtlResult text = RunCtl({"show", convsim.IpText(1)});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("mode           TCP Client\n"), std::string::npos) << text.out;
}

// One good setting stands beside two bad ones. Both bad ones must be named, so checking may not
// stop at the first, and the good local-port=5000 must not reach the device either.
TEST(CtlSet, AnInvalidValueChangesNothing)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(1));
    const DeviceEntry device = convsim.Entry(0);
    const ConverterSettings before = ReadBlock(device);
    const CtlResult result =
        RunCtl({"set", convsim.IpText(0), "local-port=5000", "baud=12345", "ip=1.2.3.400"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("baud=12345"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("ip=1.2.3.400"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("nothing was changed"), std::string::npos) << result.err;
    const ConverterSettings after = ReadBlock(device);
    // Compares the whole block, not just the three settings named, so a stray write to another
    // field fails as well.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

// One command line and how it must end. In the cases below, 2 stands for a command line that
// cannot be used and 3 for a device that did not answer.
struct ExitCase
{
    std::vector<std::string> args;
    int exitCode;
    const char* errorText; // a part of the standard error, or null for none expected
};

// The case's command line, for the test's name in reports.
void PrintTo(const ExitCase& exitCase, std::ostream* out)
{
    *out << "pelrinctl";
    for (const std::string& arg : exitCase.args) {
        *out << " " << arg;
    }
}

// Adds nothing to the parameter; each case starts its own emulated device in the test body, so no
// case sees what another one did.
class CtlExit : public testing::TestWithParam<ExitCase>
{
};

TEST_P(CtlExit, EndsWithItsStatusAndSaysWhatFailed)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(1));
    const CtlResult result = RunCtl(GetParam().args);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.out << result.err;
    if (GetParam().errorText) {
        EXPECT_NE(result.err.find(GetParam().errorText), std::string::npos) << result.err;
    } else {
        // With no error text expected, standard error must be completely empty, so a warning on a
        // successful run fails the case.
        EXPECT_EQ(result.err, "");
    }
}

// The one emulated device has the MAC 02-50-4C-00-00-01, which the colon and lower case form must
// also find. The malformed DEVICE cases fall just short of a full form: 127.0.1 has three parts,
// not four, and 02-50-4C-00-00 has five bytes, not six. The cases that wait for a silent device
// pass a short --timeout to keep the run quick.
INSTANTIATE_TEST_SUITE_P(
    Cases, CtlExit,
    testing::Values(
        ExitCase{{}, 2, "give a subcommand"},
        ExitCase{{"frobnicate"}, 2, "unknown subcommand 'frobnicate'"},
        ExitCase{{"search", "--bogus"}, 2, "unknown option '--bogus'"},
        ExitCase{{"search", "--timeout", "soon"}, 2, "--timeout"},
        ExitCase{{"show"}, 2, "give one DEVICE"}, ExitCase{{"show", "--help"}, 0, nullptr},
        ExitCase{{"set", "--help"}, 0, nullptr}, ExitCase{{"--help"}, 0, nullptr},
        ExitCase{{"set", "02-50-4C-00-00-01", "speed=9600"}, 2, "unknown setting 'speed'"},
        ExitCase{{"set", "02-50-4C-00-00-01"}, 2, "KEY=VALUE"},
        // A DEVICE that is neither a MAC nor an address is a usage error, not a device
        // that failed to answer.
        ExitCase{{"show", "127.0.1"}, 2, "'127.0.1' is no DEVICE"},
        ExitCase{{"set", "02-50-4C-00-00", "baud=9600"}, 2, "'02-50-4C-00-00' is no DEVICE"},
        ExitCase{{"import", "pump.json", "127.0.1.1", "pump"}, 2, "'pump' is no DEVICE"},
        ExitCase{{"restart", "COM5"}, 2, "'COM5' is no DEVICE"},
        ExitCase{{"show", "02-50-4C-FF-FF-FF", "--timeout", "300"},
                 3,
                 "no device 02-50-4C-FF-FF-FF answered"},
        ExitCase{{"show", "02:50:4c:00:00:01", "--timeout", "300"}, 0, nullptr},
        ExitCase{{"set", "127.0.0.3", "baud=9600", "--timeout", "300"},
                 3,
                 "no device answered at 127.0.0.3"}));

TEST(CtlVersion, IsTheProjectsOne)
{
    // No emulated device is started, so the version must print without one. The whole output is
    // compared, which rules out extra lines.
    const CtlResult result = RunCtl({"--version"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, std::string("pelrinctl ") + pelrin::Version + "\n");
}

} // namespace
