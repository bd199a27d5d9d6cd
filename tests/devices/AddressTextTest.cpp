#include "devices/AddressText.h"
#include "devices/DeviceRecords.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

struct ParseCase
{
    const char* text;
    bool ok;
    std::uint32_t address;
};

class ParseAddressTest : public testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseAddressTest, GivesTheFourBytes)
{
    const ParseCase& c = GetParam();
    std::uint32_t address = 0xDEADBEEF;
    EXPECT_EQ(fields::ParseAddress(c.text, &address), c.ok) << c.text;
    EXPECT_EQ(address, c.address) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseAddressTest,
    testing::Values(
        ParseCase{"192.168.1.7", true, 0xC0A80107}, ParseCase{"192.168.1.300", true, 0xC0A8012C},
        ParseCase{"0.0.0.0", true, 0}, ParseCase{"255.255.255.255", true, 0xFFFFFFFF},
        ParseCase{"256.257.258.259", true, 0x00010203},
        // A negative number keeps its low 8 bits.
        ParseCase{"-1.0.0.1", true, 0xFF000001}, ParseCase{"+10.0.0.1", true, 0x0A000001},
        // %d skips white space before each number, not before a dot.
        ParseCase{" 10. 1.\t2.3", true, 0x0A010203}, ParseCase{"10 .1.2.3", false, 0},
        // Digits far beyond any integer width still count modulo 256.
        ParseCase{"99999999999999999999999.0.0.1", true, 0xFF000001},
        ParseCase{"4294967340.0.0.1", true, 0x2C000001},
        // Whatever follows the fourth number is ignored.
        ParseCase{"10.0.0.1abc", true, 0x0A000001}, ParseCase{"10.0.0.1.5", true, 0x0A000001},
        ParseCase{"", false, 0}, ParseCase{"10.0.0", false, 0}, ParseCase{"10.0.0.", false, 0},
        ParseCase{"a.b.c.d", false, 0}, ParseCase{"10..0.1", false, 0},
        ParseCase{"10.0.0.-", false, 0}, ParseCase{"localhost", false, 0}));

TEST(FormatAddress, UnsignedBytesMostSignificantFirst)
{
    EXPECT_EQ(fields::FormatAddress(0xC0A80107), "192.168.1.7");
    EXPECT_EQ(fields::FormatAddress(0), "0.0.0.0");
    EXPECT_EQ(fields::FormatAddress(0xFFFFFFFF), "255.255.255.255");
    EXPECT_EQ(fields::FormatAddress(0x7F000001), "127.0.0.1");
}

TEST(AddressField, ReadStopsAtTheFieldWidthWithoutNul)
{
    // A field filled to its width with no NUL: the digit after it must not count.
    char block[24] = "10.1.2.12345678901239";
    std::uint32_t address = 0;
    ASSERT_TRUE(fields::ReadAddressField(block, 20, &address));
    EXPECT_EQ(address, 0x0A010200u | (1234567890123ull % 256));
    ASSERT_TRUE(fields::ReadAddressField(block, 21, &address));
    EXPECT_EQ(address, 0x0A010200u | (12345678901239ull % 256));
}

TEST(AddressField, WriteLeavesTheRestOfTheFieldAsItWas)
{
    ConverterSettings settings;
    std::memset(&settings, 0xA5, sizeof settings);
    fields::WriteAddressField(settings.gatewayText, 0xFFFFFFFF);
    EXPECT_STREQ(settings.gatewayText, "255.255.255.255");
    for (std::size_t i = fields::AddressTextBytes; i < sizeof settings.gatewayText; ++i) {
        EXPECT_EQ(static_cast<unsigned char>(settings.gatewayText[i]), 0xA5) << i;
    }
    fields::WriteAddressField(settings.ipText, 0x0A000001);
    EXPECT_STREQ(settings.ipText, "10.0.0.1");
    // The bytes after the shorter text's NUL keep what the longer one left there.
    EXPECT_EQ(static_cast<unsigned char>(settings.ipText[9]), 0xA5);
    EXPECT_EQ(settings.dhcpOff, static_cast<std::int32_t>(0xA5A5A5A5));
    EXPECT_EQ(settings.workMode, static_cast<std::int32_t>(0xA5A5A5A5));
}

TEST(AddressField, RoundTripThroughTheRecord)
{
    ConverterSettings settings{};
    fields::WriteAddressField(settings.remoteIpText, 0x7F000105);
    std::uint32_t address = 0;
    ASSERT_TRUE(fields::ReadAddressField(settings.remoteIpText, &address));
    EXPECT_EQ(address, 0x7F000105u);
}

} // namespace
