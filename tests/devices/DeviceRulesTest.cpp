/*
 * Checks the rules that decide whether a setting, an address, a name or a password is accepted. A
 * setting passes two steps: AssignSetting turns its text into a value in a block, then
 * CheckChanges compares that block with the one the device had and returns the refusals, an empty
 * list when the change may go ahead. Addresses, names and passwords are also put straight to their
 * own functions, which need no block.
 */
#include "devices/DeviceRules.h"

#include "devices/AddressText.h"
#include "tests/support/FieldValueCases.h"
#include "tests/support/TestDeviceBlock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(DeviceRules, TheSharedTableOfValues)
{
    for (const FieldValueCase& c : FieldValueCases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        const ConverterSettings before = TestDeviceBlock();
        ConverterSettings block = before;
        std::string error;
        // As pelrinctl takes it: the value alone, then the change against the device.
        const bool assigned = devrules::AssignSetting(block, c.key, c.value, &error);
        const bool taken = assigned && devrules::CheckChanges(before, block).empty();
        EXPECT_EQ(taken, c.taken) << error;
        if (!assigned) {
            // A refused value leaves the block byte for byte as it was, and the error names the
            // key it was meant for.
            EXPECT_EQ(std::memcmp(&block, &before, sizeof block), 0);
            EXPECT_NE(error.find(std::string(c.key) + "="), std::string::npos) << error;
        }
    }
}

TEST(DeviceRules, OnlyChangedValuesAreJudged)
{
    // A device that came with a port no rule takes keeps it while other settings change.
    ConverterSettings before = TestDeviceBlock();
    before.remotePort = 0;
    ConverterSettings after = before;
    after.baudRate = 9600;
    EXPECT_TRUE(devrules::CheckChanges(before, after).empty());
    // Port 0 is the same in both blocks and 9600 is accepted, so this value gives the only
    // refusal.
    after.localPort = 70000;
    const auto refusals = devrules::CheckChanges(before, after);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(devrules::RefusalText(refusals[0]), "local-port=70000: a port is 1 to 65535");
}

TEST(DeviceRules, ANewMaskJudgesTheAddressAgain)
{
    const ConverterSettings before = TestDeviceBlock(); // 127.0.1.1/8
    ConverterSettings after = before;
    std::strcpy(after.ipText, "127.0.1.255");
    EXPECT_TRUE(devrules::CheckChanges(before, after).empty());
    std::strcpy(after.maskText, "255.255.255.0");
    const auto refusals = devrules::CheckChanges(before, after);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].key, "ip");
    EXPECT_EQ(refusals[0].rule, devrules::Rule::SubnetEdge);
}

TEST(DeviceRules, AddressesHaveOneRule)
{
    std::uint32_t address = 0;
    for (const char* text : {"127.000.0.1", "01.2.3.4", "127.1", " 127.0.0.1", "0x7f.0.0.1"}) {
        EXPECT_FALSE(fields::ParseStrictAddress(text, &address)) << text;
        ConverterSettings block = TestDeviceBlock();
        EXPECT_FALSE(devrules::AssignSetting(block, "remote-ip", text, nullptr)) << text;
    }
    EXPECT_TRUE(fields::ParseStrictAddress("10.0.0.1", &address));
}

struct NameCase
{
    const char* utf8;
    std::optional<devrules::TextRule> rule;
};

TEST(DeviceRules, NamesHoldGbkWithoutControlsWithinTheirRecord)
{
    const NameCase cases[] = {
        {"", std::nullopt},
        {"泵站A", std::nullopt},
        {"abc一二三四五六", std::nullopt}, // 15 bytes
        {"abc一二三四五六七", devrules::TextRule::TooLong},
        {"泵\xF0\x9F\x98\x80", devrules::TextRule::OutsideCodePage},
        {"a\nb", devrules::TextRule::ControlCharacter},
        {"a\x1b[2Jb", devrules::TextRule::ControlCharacter},
        {"a\tb", devrules::TextRule::ControlCharacter},
        {"a\x7f", devrules::TextRule::ControlCharacter},
        {"a\xC2\x9B", devrules::TextRule::ControlCharacter}, // C1 CSI
        {"a\xFF", devrules::TextRule::OutsideCodePage},      // no UTF-8
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(devrules::CheckName(c.utf8), c.rule) << c.utf8;
    }
    // This is 17 characters, one more than the 16 a password may have. The tab below is accepted,
    // although CheckName refuses it in a name.
    EXPECT_EQ(devrules::CheckPassword("12345678901234567"), devrules::TextRule::TooLong);
    EXPECT_EQ(devrules::CheckPassword("a\tb"), std::nullopt);
}

} // namespace
