/*
 * Checks that the settings in a ConverterSettings block can be read and written as text by key.
 * SampleBlock supplies a known starting state. Accepted values are assigned and read back through
 * Text; refused ones must leave the block equal to a fresh sample. The last tests read stored
 * values that have no matching item, and copy every listed key from one block to another.
 */
#include "devices/SettingKeys.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Tests compare a changed block with a second call byte by byte, so this must give the same
// contents each time.
ConverterSettings SampleBlock()
{
    ConverterSettings block{};
    std::strcpy(block.ipText, "10.0.0.7");
    std::strcpy(block.maskText, "255.255.255.0");
    std::strcpy(block.gatewayText, "10.0.0.1");
    std::strcpy(block.remoteIpText, "10.0.0.9");
    block.dhcpOff = 1;
    block.workMode = WorkModeTcpServer;
    block.localPort = 4001;
    block.remotePort = 5001;
    block.baudRate = 9600;
    block.byteTimeoutMs = 10;
    block.maxPacketLength = 512;
    // A pattern other than zero, so that clearing these bytes by mistake would show.
    std::memset(block.untouched120, 0xA5, sizeof block.untouched120);
    return block;
}

std::string Text(const ConverterSettings& block, std::string_view key)
{
    std::string text;
    // ASSERT_TRUE would not compile in a function that returns a value. After a failure the caller
    // goes on with whatever text holds.
    EXPECT_TRUE(fields::SettingText(block, key, &text)) << key;
    return text;
}

struct Accepted
{
    const char* key;
    const char* value;
    // May differ from value: "+65535" is shown as "65535" and "无" as "none".
    const char* shown; // what show prints afterwards
};

// GoogleTest finds this through the argument's namespace, so it must stay beside the type. Without
// it a failing case would be printed as raw bytes.
void PrintTo(const Accepted& accepted, std::ostream* out)
{
    *out << accepted.key << "=" << accepted.value;
}

class AcceptedValue : public testing::TestWithParam<Accepted>
{
};

TEST_P(AcceptedValue, IsWrittenAndShownAsTheDialogShowsIt)
{
    ConverterSettings block = SampleBlock();
    std::string error;
    // Stops here on a refusal, since reading back the sample's old value would only confuse the
    // report.
    ASSERT_TRUE(fields::AssignSetting(block, GetParam().key, GetParam().value, &error)) << error;
    EXPECT_EQ(Text(block, GetParam().key), GetParam().shown);
    // The device's own ranges travel back untouched.
    EXPECT_EQ(
        std::memcmp(block.untouched120, SampleBlock().untouched120, sizeof block.untouched120), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AcceptedValue,
    testing::Values(Accepted{"ip", "192.168.1.254", "192.168.1.254"},
                    Accepted{"mask", "255.255.0.0", "255.255.0.0"},
                    Accepted{"gateway", "", "0.0.0.0"}, // a blank field is 0.0.0.0
                    Accepted{"remote-ip", "0.0.0.0", "0.0.0.0"},
                    Accepted{"dhcp", "ENABLE", "ENABLE"}, Accepted{"mode", "UDP", "UDP"},
                    Accepted{"mode", "TCP Client", "TCP Client"},
                    Accepted{"local-port", "80", "80"}, Accepted{"remote-port", "+65535", "65535"},
                    Accepted{"byte-timeout", "-1", "-1"}, Accepted{"baud", "115200", "115200"},
                    Accepted{"tarvik-mode", "on", "on"}, Accepted{"data-bits", "8", "8"},
                    Accepted{"parity", "无", "none"}, Accepted{"stop-bits", "1", "1"},
                    Accepted{"max-packet", "2147483647", "2147483647"}));

struct Refused
{
    const char* key;
    const char* value;
};

void PrintTo(const Refused& refused, std::ostream* out)
{
    *out << refused.key << "=" << refused.value;
}

class RefusedValue : public testing::TestWithParam<Refused>
{
};

TEST_P(RefusedValue, LeavesTheBlockAsItWasAndSaysWhy)
{
    ConverterSettings block = SampleBlock();
    std::string error;
    EXPECT_FALSE(fields::AssignSetting(block, GetParam().key, GetParam().value, &error));
    // The message must name the key, even one that does not exist.
    EXPECT_NE(error.find(GetParam().key), std::string::npos) << error;
    const ConverterSettings before = SampleBlock();
    // The whole block is compared, so a value must be checked in full before any byte is written.
    EXPECT_EQ(std::memcmp(&block, &before, sizeof block), 0);
}

// Stricter than the plain field parsers: fields::ParseInteger reads "80abc" as 80, and
// fields::ParseAddress takes numbers above 255 and text after the fourth number, yet such input is
// refused here. "4294967296" is 2 to the power 32 and would wrap to 0 in 32 bits. Names must match
// in case too: "enable" is refused while "ENABLE" is accepted.
INSTANTIATE_TEST_SUITE_P(Keys, RefusedValue,
                         testing::Values(Refused{"ip", "192.168.1.256"}, Refused{"ip", "1.2.3"},
                                         Refused{"ip", "1.2.3.4.5"}, Refused{"mask", "a.b.c.d"},
                                         Refused{"gateway", "1..2.3"},
                                         Refused{"remote-ip", " 1.2.3.4"},
                                         Refused{"dhcp", "enable"}, Refused{"mode", "TCP"},
                                         Refused{"local-port", "80abc"}, Refused{"local-port", ""},
                                         Refused{"remote-port", "4294967296"},
                                         Refused{"baud", "12345"}, Refused{"baud", "9600x"},
                                         Refused{"tarvik-mode", "1"}, Refused{"data-bits", "7"},
                                         Refused{"parity", "odd"}, Refused{"stop-bits", "2"},
                                         Refused{"no-such-key", "1"}));

TEST(SettingText, ShowsWhatTheDialogShowsForValuesItHasNoItemFor)
{
    ConverterSettings block = SampleBlock();
    // These values go straight into the block, as AssignSetting would refuse the baud rate. An
    // unknown mode or unreadable address shows as empty text, but an unlisted baud rate still
    // shows its number.
    block.workMode = 7;
    std::strcpy(block.ipText, "not an address");
    block.baudRate = 12345;
    EXPECT_EQ(Text(block, "mode"), "");
    EXPECT_EQ(Text(block, "ip"), "");
    EXPECT_EQ(Text(block, "baud"), "12345");
    std::string unused;
    EXPECT_FALSE(fields::SettingText(block, "no-such-key", &unused));
}

TEST(SettingText, EveryKeyReadsBackWhatItWrote)
{
    const ConverterSettings source = SampleBlock();
    // Starts zeroed, so the sample's non-zero values can match only if they were assigned.
    ConverterSettings copy{};
    // A key added to SettingKeys is covered here without further work, provided that its value in
    // SampleBlock shows as text that AssignSetting accepts.
    for (std::string_view key : fields::SettingKeys()) {
        std::string error;
        EXPECT_TRUE(fields::AssignSetting(copy, key, Text(source, key), &error)) << error;
        EXPECT_EQ(Text(copy, key), Text(source, key)) << key;
    }
}

} // namespace
