/*
 * Fetches a settings record or one setting's text; a failed call is a non-fatal test failure, and
 * the caller still gets a value.
 */
#include "tests/cli/DeviceReads.h"

#include "devices/SettingKeys.h"

#include <gtest/gtest.h>

ConverterSettings ReadBlock(const DeviceEntry& entry)
{
    ConverterSettings block{};
    EXPECT_NE(GetConvSetting(&entry, &block, 1, 2000), 0);
    return block;
}

std::string Shown(const ConverterSettings& block, std::string_view key)
{
    std::string text;
    EXPECT_TRUE(fields::SettingText(block, key, &text));
    return text;
}
