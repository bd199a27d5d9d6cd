// VCom.options beside VCom.inf: a port's additions stored, read back, cleared, and the
// other ports' lines kept, whatever the file holds.
#include "vports/PortOptions.h"

#include "core/AtomicFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A failed read is not reported here; it shows up as a mismatch where the text is compared.
std::string Text(const std::string& path)
{
    std::string bytes;
    (void)ReadWholeFile(path, bytes);
    return bytes;
}

TEST(PortOptions, StoredReadBackAndClearedBesideThePortTable)
{
    TempDir dir;
    const std::string table = dir.File("VCom.inf");
    EXPECT_FALSE(LoadPortOptions(table, "COM5").lowLatency) << "no file: the defaults";
    ASSERT_TRUE(SavePortOptions(table, "COM5", {}));
    EXPECT_FALSE(std::filesystem::exists(dir.File(PortOptionsFileName)))
        << "the defaults alone write no file";

    // Two ports are stored so that clearing one below can show that the other's line survives.
    ASSERT_TRUE(SavePortOptions(table, "COM5", {.lowLatency = true}));
    ASSERT_TRUE(SavePortOptions(table, "COM12", {.lowLatency = true}));
    EXPECT_TRUE(LoadPortOptions(table, "COM5").lowLatency);
    EXPECT_TRUE(LoadPortOptions(table, "COM12").lowLatency);
    // Names must match whole: COM1 is the start of COM12, and COM55 merely begins with COM5.
    EXPECT_FALSE(LoadPortOptions(table, "COM1").lowLatency) << "a prefix of another name";
    EXPECT_FALSE(LoadPortOptions(table, "COM55").lowLatency);

    // Saving the defaults is how a port's options are cleared.
    ASSERT_TRUE(SavePortOptions(table, "COM5", {}));
    EXPECT_FALSE(LoadPortOptions(table, "COM5").lowLatency);
    EXPECT_TRUE(LoadPortOptions(table, "COM12").lowLatency) << "another port's line went too";
}

TEST(PortOptions, LinesThatDoNotParseAreIgnoredAndKept)
{
    TempDir dir;
    const std::string table = dir.File("VCom.inf");
    const std::string path = dir.File(PortOptionsFileName);
    // Four lines: one with a byte that is not valid UTF-8, an empty one, a known option followed
    // by an unknown word, and a valid one that lacks its newline.
    ASSERT_TRUE(
        WriteFileAtomically(path, "garbage\xff\n\nCOM7 low-latency turbo\nCOM8 low-latency"));
    EXPECT_FALSE(LoadPortOptions(table, "COM7").lowLatency) << "an unknown option spoils its line";
    EXPECT_TRUE(LoadPortOptions(table, "COM8").lowLatency) << "a last line without its newline";
    // The new line goes in front, the others keep their order and bytes, including those that
    // could not be parsed, and the last one gains its newline.
    ASSERT_TRUE(SavePortOptions(table, "COM9", {.lowLatency = true}));
    EXPECT_EQ(Text(path),
              "COM9 low-latency\ngarbage\xff\n\nCOM7 low-latency turbo\nCOM8 low-latency\n");
}

TEST(PortOptions, TheBridgeGetsItsOptionBeforeTheDevice)
{
    std::vector<std::string> argv{"com2tcp", "--telnet", "/run/vcom/CON5", "4001"};
    // Default options add no argument, so the four stay four.
    ApplyPortOptions({}, argv);
    EXPECT_EQ(argv.size(), 4u);
    // The option lands at index 1, after the program name and before the arguments already there,
    // so the device and port keep their places at the end.
    ApplyPortOptions({.lowLatency = true}, argv);
    EXPECT_EQ(argv, (std::vector<std::string>{"com2tcp", "--low-latency", "--telnet",
                                              "/run/vcom/CON5", "4001"}));
}

} // namespace
