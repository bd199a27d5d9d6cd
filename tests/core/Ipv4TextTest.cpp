/*
 * Holds ParseIpv4 to four plain decimal numbers up to 255, and FormatIpv4 to giving the parsed
 * text back.
 */
#include "core/Ipv4Text.h"

#include <gtest/gtest.h>

namespace {

struct IpCase
{
    const char* text;
    bool ok;
};

TEST(StrictIpv4, OnlyTheDottedDecimalFormPasses)
{
    // inet_aton would read 127.1, 0x7f.0.0.1 and 2130706433 as 127.0.0.1.
    const IpCase cases[] = {
        {"127.0.0.1", true},    {"0.0.0.0", true},     {"255.255.255.255", true},
        {"127.1", false},       {"0x7f.0.0.1", false}, {"127.000.0.1", false},
        {"127.0.0.01", false},  {" 127.0.0.1", false}, {"127.0.0.1 ", false},
        {"127.0.0.256", false}, {"2130706433", false}, {"127.0.0.1.1", false},
        {"-1.0.0.1", false},    {"+1.0.0.1", false},   {"", false},
        {"localhost", false},   {"127..0.1", false},   {"1234567890123456", false},
    };
    for (const IpCase& c : cases) {
        std::uint32_t address = 0;
        EXPECT_EQ(netaddr::ParseIpv4(c.text, &address), c.ok) << c.text;
    }
    std::uint32_t address = 0;
    // The length 11 keeps the NUL and the x in the view: a parser stopping at the NUL would accept
    // it.
    EXPECT_FALSE(netaddr::ParseIpv4(std::string_view("127.0.0.1\0x", 11), &address));
    ASSERT_TRUE(netaddr::ParseIpv4("192.168.1.7", &address));
    // The first number is the top byte: 192 is C0, 168 is A8.
    EXPECT_EQ(address, 0xC0A80107u);
    EXPECT_EQ(netaddr::FormatIpv4(address), "192.168.1.7");
}

} // namespace
