#include "platform/setting/DiscoveryTargets.h"

#include <gtest/gtest.h>

namespace {

TEST(DiscoveryTargets, ListIsCommaSeparatedStrictAndDeduplicated)
{
    std::vector<std::string> skipped;
    const auto targets = setting::ParseDiscoveryList(
        " 127.255.255.255 ,,127.0.0.1,127.1,127.255.255.255, bogus ,10.0.0.255", &skipped);
    EXPECT_EQ(targets, (std::vector<std::uint32_t>{0x7FFFFFFF, 0x7F000001, 0x0A0000FF}));
    EXPECT_EQ(skipped, (std::vector<std::string>{"127.1", "bogus"}));
}

TEST(DiscoveryTargets, EnvironmentWinsOverTheDefault)
{
    // The test environment sets the loopback broadcast address only.
    std::vector<std::string> skipped;
    EXPECT_EQ(setting::DiscoveryTargets(&skipped), (std::vector<std::uint32_t>{0x7FFFFFFF}));
    setenv("PELRIN_DISCOVERY_ADDRS", "nothing valid", 1);
    EXPECT_TRUE(setting::DiscoveryTargets(&skipped).empty());
}

} // namespace
