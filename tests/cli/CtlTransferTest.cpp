// pelrinctl export and import against emulated devices: one device's settings carried
// to others, each keeping its own address; a wrong file changes no device.
#include "devices/SettingKeys.h"
#include "platform/setting/setting.h"
#include "tests/cli/CtlRun.h"
#include "tests/cli/DeviceReads.h"
#include "tests/support/ConvsimProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The keys an import leaves alone unless --with-address is given.
constexpr std::array<std::string_view, 4> AddressKeys{"ip", "mask", "gateway", "dhcp"};

// Decides for each key which device the expected value comes from: the target's own former block
// for an address key, the source for the others.
bool IsAddressKey(std::string_view key)
{
    return std::ranges::find(AddressKeys, key) != AddressKeys.end();
}

// A file that cannot be opened gives an empty text, so the caller's comparison fails instead of
// this function.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Replaces a file of the same name. The stream closes before the path is returned, so the text is
// complete when pelrinctl reads it.
std::string WriteText(const TempDir& dir, const std::string& name, const std::string& text)
{
    const std::string path = dir.File(name);
    std::ofstream(path) << text;
    return path;
}

// Gives device index settings that differ from the emulator's defaults in every field,
// its address ones included.
void MakeDistinct(const ConvsimProcess& convsim, int index)
{
    // The key ip is not in the list below, so the device keeps the address it is reached at.
    const DeviceEntry device = convsim.Entry(index);
    ConverterSettings block = ReadBlock(device);
    // The first element names the pair type and the other braces take it over, as a braced list
    // needs one element type.
    for (const auto& [key, value] : {std::pair{"mask", "255.255.0.0"},
                                     {"gateway", "127.0.0.254"},
                                     {"dhcp", "DISABLE"},
                                     {"mode", "TCP Client"},
                                     {"local-port", "4555"},
                                     {"remote-ip", "127.0.0.9"},
                                     {"remote-port", "6001"},
                                     {"tarvik-mode", "on"},
                                     {"baud", "9600"},
                                     {"byte-timeout", "25"},
                                     {"max-packet", "256"}}) {
        // Changes just the local copy; the device sees nothing until the whole block is sent
        // below. A failed ASSERT returns from this function, which is why it has to be void.
        ASSERT_TRUE(fields::AssignSetting(block, key, value, nullptr)) << key;
    }
    ASSERT_NE(SetConvSetting(&device, &block, 1, 3000), 0);
}

// Device 0 is the source and devices 1 to 3 are the targets. The targets' blocks are read before
// the import, because afterwards nothing else could tell what address settings they had.
TEST(CtlTransfer, ExportFromOneDeviceImportOntoThree)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(4));
    MakeDistinct(convsim, 0);
    const ConverterSettings source = ReadBlock(convsim.Entry(0));
    std::array<ConverterSettings, 3> before{};
    for (int i = 1; i <= 3; ++i) {
        // The array starts at 0 and the targets at 1, so device 3 is kept at index 2.
        before[i - 1] = ReadBlock(convsim.Entry(i));
    }

    TempDir dir;
    const std::string file = dir.File("settings.json");
    const CtlResult exported = RunCtl({"export", convsim.IpText(0), file});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.out, ConvsimProcess::MacText(0) + ": settings exported to " + file + "\n");
    const std::string text = ReadText(file);
    EXPECT_TRUE(text.starts_with("{\n  \"version\": 1,\n  \"mac\": \"" +
                                 ConvsimProcess::MacText(0) + "\","))
        << text;
    // Without a file name the export goes to standard output. The device is named by its MAC this
    // time, and the text must not depend on how it was found.
    const CtlResult printed = RunCtl({"export", ConvsimProcess::MacText(0)});
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    EXPECT_EQ(printed.out, text);

    const CtlResult imported =
        RunCtl({"import", file, convsim.IpText(1), ConvsimProcess::MacText(2), convsim.IpText(3)});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    // The lines follow the order of the command line, and each starts with the target as it was
    // typed, whether IP or MAC.
    EXPECT_EQ(imported.out,
              convsim.IpText(1) +
                  ": written, 11 settings read back; they take effect when the device restarts\n" +
                  ConvsimProcess::MacText(2) +
                  ": written, 11 settings read back; they take effect when the device restarts\n" +
                  convsim.IpText(3) +
                  ": written, 11 settings read back; they take effect when the device restarts\n");
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE("device " + std::to_string(i));
        const ConverterSettings after = ReadBlock(convsim.Entry(i));
        for (std::string_view key : fields::SettingKeys()) {
            // For device 2 the mask is expected from before[1], while the baud rate is expected
            // from the source.
            const ConverterSettings& expected = IsAddressKey(key) ? before[i - 1] : source;
            EXPECT_EQ(Shown(after, key), Shown(expected, key)) << key;
        }
        // The device's own bytes beyond the settings stay its own.
        EXPECT_EQ(
            std::memcmp(after.untouched120, before[i - 1].untouched120, sizeof after.untouched120),
            0);
    }

    // The same settings piped in again: nothing to write.
    const CtlResult again = RunCtl({"import", "-", convsim.IpText(1)}, {}, text);
    // The dash makes import read the text from standard input. Device 1 holds these values since
    // the first import, so the run succeeds and reports no write.
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, convsim.IpText(1) + ": unchanged, it holds these settings already\n");
}

TEST(CtlTransfer, WithAddressWritesTheAddressToOneDeviceOnly)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(3));
    MakeDistinct(convsim, 0);
    TempDir dir;
    const std::string file = dir.File("settings.json");
    ASSERT_EQ(RunCtl({"export", convsim.IpText(0), file}).exitCode, 0);
    const ConverterSettings source = ReadBlock(convsim.Entry(0));
    const ConverterSettings untouched = ReadBlock(convsim.Entry(2));

    // Two devices given the same address would collide, so the option is refused with more than
    // one target, before either is written.
    const CtlResult two =
        RunCtl({"import", file, convsim.IpText(1), convsim.IpText(2), "--with-address"});
    EXPECT_EQ(two.exitCode, 2);
    EXPECT_NE(two.err.find("--with-address"), std::string::npos) << two.err;

    // The option may also stand before the file name.
    const CtlResult one = RunCtl({"import", "--with-address", file, convsim.IpText(1)});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    const ConverterSettings after = ReadBlock(convsim.Entry(1));
    for (std::string_view key : fields::SettingKeys()) {
        // The address keys are compared with the source as well, unlike after a plain import. The
        // device is still read through its own entry, because written settings take effect at its
        // next start.
        EXPECT_EQ(Shown(after, key), Shown(source, key)) << key;
    }
    // Device 2 was named just in the refused command, so its whole block has to be as before.
    const ConverterSettings other = ReadBlock(convsim.Entry(2));
    EXPECT_EQ(std::memcmp(&other, &untouched, sizeof other), 0);
}

// The text is a std::string because most cases are joined from the common header and a tail.
struct BadFile
{
    const char* what;
    std::string text;
    int exitCode;
    const char* errorText;
};

// All the files are tried on the same three devices, whose blocks are compared once at the end. A
// write by any one case would show there, even if its message and exit code were right.
TEST(CtlTransfer, AWrongFileChangesNoDevice)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(3));
    std::array<ConverterSettings, 3> before{};
    for (int i = 0; i < 3; ++i) {
        before[i] = ReadBlock(convsim.Entry(i));
    }
    TempDir dir;
    // Leaves the outer object open, so a tail such as {"baud": 9600}} brings the settings and then
    // the closing brace.
    const std::string header = "{\"version\": 1, \"settings\": ";
    const BadFile cases[] = {
        {"empty", "", 2, "line 1, column 1: expected a value, found the end of the text"},
        {"a speed the list lacks, on line 4",
         "{\n  \"version\": 1,\n  \"settings\": {\n    \"baud\": 12345\n  }\n}", 2,
         "line 4, column 13: baud=12345: the speeds are"},
        {"one good and one bad value", header + "{\"baud\": 9600, \"mode\": \"TCP\"}}", 2,
         "mode=TCP: the choices are"},
        {"a trailing comma", header + "{\"baud\": 9600,}}", 2, "expected a member name"},
        {"a name twice", header + "{\"baud\": 9600, \"baud\": 4800}}", 2,
         "the name \"baud\" stands twice"},
        {"a later version", "{\"version\": 2, \"settings\": {\"baud\": 9600}}", 2,
         "version 2: this pelrinctl reads version 1"},
        {"no version", "{\"settings\": {\"baud\": 9600}}", 2, "no \"version\""},
        {"a number as text", header + "{\"baud\": \"9600\"}}", 2,
         "\"baud\" is a number, not a string"},
        {"an unknown setting", header + "{\"speed\": 9600}}", 2, "unknown setting 'speed'"},
        {"a fraction", header + "{\"local-port\": 80.5}}", 2, "local-port=80.5: not a whole"},
        {"a number beyond 32 bits", header + "{\"max-packet\": 4294967296}}", 2,
         "max-packet=4294967296: not a whole decimal number"},
        {"bytes that are not UTF-8", header + "{\"mode\": \"TCP\xff\"}}", 2, "not UTF-8"},
        {"an array", "[1, 2]", 2, "a settings file is an object, not an array"},
        {"text after the value", header + "{\"baud\": 9600}} x", 2, "text after the end"},
        {"only address settings", header + "{\"ip\": \"127.0.0.7\"}}", 2,
         "holds only address settings"},
        {"too large", std::string(70 * 1024, ' ') + header + "{\"baud\": 9600}}", 1, "bytes"},
    };
    for (const BadFile& bad : cases) {
        SCOPED_TRACE(bad.what);
        // The same file is overwritten for each case, and SCOPED_TRACE tells which text was in it
        // when a check fails.
        const std::string file = WriteText(dir, "bad.json", bad.text);
        const CtlResult result =
            RunCtl({"import", file, convsim.IpText(0), convsim.IpText(1), convsim.IpText(2)});
        EXPECT_EQ(result.exitCode, bad.exitCode) << result.err;
        EXPECT_NE(result.err.find(bad.errorText), std::string::npos) << result.err;
        // Three targets are given, so a line about any of them here would mean that the import had
        // got as far as the devices.
        EXPECT_EQ(result.out, "");
    }
    // A file that is missing, or a folder in its place, gives 1 and not 2: the command is right
    // and the reading fails.
    const CtlResult missing = RunCtl({"import", dir.File("none.json"), convsim.IpText(0)});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.json"), std::string::npos) << missing.err;
    const CtlResult folder = RunCtl({"import", dir.Path(), convsim.IpText(0)});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_NE(folder.err.find("not a regular file"), std::string::npos) << folder.err;

    for (int i = 0; i < 3; ++i) {
        const ConverterSettings after = ReadBlock(convsim.Entry(i));
        EXPECT_EQ(std::memcmp(&after, &before[i], sizeof after), 0) << "device " << i;
    }
}

TEST(CtlTransfer, ADeviceThatFailsIsNamedAndTheOthersAreWritten)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(2));
    TempDir dir;
    const std::string file =
        WriteText(dir, "baud.json", "{\"version\": 1, \"settings\": {\"baud\": 4800}}");
    // The silent address comes first on purpose, so the write to the second target shows that the
    // import went on after a failure.
    const CtlResult result = RunCtl({"import", file, "127.0.0.3", convsim.IpText(1)});
    // One device that does not answer decides the exit code, although the other was written; a
    // script must not take the run for a full success.
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_NE(result.err.find("pelrinctl import: 127.0.0.3: failed: it did not answer"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("1 of 2 devices failed"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, convsim.IpText(1) +
                              ": written, 1 setting read back; they take effect when the "
                              "device restarts\n");
    EXPECT_EQ(ReadBlock(convsim.Entry(1)).baudRate, 4800);
    // Device 0 was not named and has to keep its speed. This also shows that 4800 is not what an
    // emulated device starts with, which gives the check above its worth.
    EXPECT_NE(ReadBlock(convsim.Entry(0)).baudRate, 4800);
}

TEST(CtlTransfer, ExportReportsAFileItCannotWrite)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(1));
    TempDir dir;
    // The folders no/such do not exist, so the file cannot be created although the device was
    // read.
    const CtlResult result = RunCtl({"export", convsim.IpText(0), dir.File("no/such/dir.json")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("the settings were not saved"), std::string::npos) << result.err;
    EXPECT_EQ(RunCtl({"export"}).exitCode, 2);
    // The file does not exist either, and a missing file would give 1. The 2 shows that the
    // missing target is what gets reported.
    EXPECT_EQ(RunCtl({"import", dir.File("x.json")}).exitCode, 2);
}

TEST(CtlSearchRange, AsksOnlyTheGivenAddresses)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(4));
    TempDir config; // no search file of the user's adds targets
    const std::vector<std::string> env{"XDG_CONFIG_HOME=" + config.Path()};
    // Devices 0 and 2 are asked and their neighbours 1 and 3 are left out, so a range widened to a
    // span between the two would show device 1.
    const CtlResult listed =
        RunCtl({"search", "--json", "--range", convsim.IpText(0) + "," + convsim.IpText(2)}, env);
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find(ConvsimProcess::MacText(0)), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(ConvsimProcess::MacText(2)), std::string::npos) << listed.out;
    // Devices 1 and 3 are running and would answer if asked, so their absence proves that no
    // question reached them.
    EXPECT_EQ(listed.out.find(ConvsimProcess::MacText(1)), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find(ConvsimProcess::MacText(3)), std::string::npos) << listed.out;

    // Both ends of a span belong to it: from device 1 to device 3 makes three devices.
    const CtlResult span =
        RunCtl({"search", "--range", convsim.IpText(1) + "-" + convsim.IpText(3)}, env);
    ASSERT_EQ(span.exitCode, 0) << span.err;
    // An exact comparison: the count is all that may stand on standard error. The next search
    // checks the singular form.
    EXPECT_EQ(span.err, "3 devices found\n");
    const CtlResult one = RunCtl({"search", "--range", convsim.IpText(2)}, env);
    ASSERT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(one.err, "1 device found\n");

    // Each faulty range is refused with its own reason. A lone comma separates two empty parts, so
    // it names no address at all.
    for (const auto& [range, reason] :
         {std::pair{"127.0.0.0/8", "'127.0.0.0/8': covers more than a /16"},
          {"127.0.0.9-127.0.0.1", "the last address comes before the first"},
          {"127.0.0.300", "'127.0.0.300': not an IPv4 address, prefix or range"},
          {",", "names no address"}}) {
        const CtlResult refused = RunCtl({"search", "--range", range}, env);
        EXPECT_EQ(refused.exitCode, 2) << range;
        EXPECT_NE(refused.err.find(reason), std::string::npos) << refused.err;
    }
}

} // namespace
