#include "platform/setting/DiscoveryTargets.h"

#include "core/AtomicFile.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using setting::AddressRange;
using setting::SearchTargets;
using setting::TargetError;

struct Parsed
{
    SearchTargets targets;
    std::vector<TargetError> errors;
};

Parsed Parse(std::string_view list)
{
    Parsed p;
    setting::ParseTargets(list, &p.targets, &p.errors);
    return p;
}

TEST(DiscoveryTargets, AddressesAreStrictAndSentToOnce)
{
    const Parsed p = Parse(" 127.255.255.255 ,,127.0.0.1,127.1,127.255.255.255, bogus ,10.0.0.255");
    EXPECT_EQ(p.targets.addresses,
              (std::vector<std::uint32_t>{0x7FFFFFFF, 0x7F000001, 0x0A0000FF}));
    ASSERT_EQ(p.errors.size(), 2u);
    EXPECT_EQ(p.errors[0].entry, "127.1");
    EXPECT_EQ(p.errors[1].entry, "bogus");
}

// Both ends are inclusive and written as integers with the first octet highest.
struct RangeCase
{
    const char* entry;
    std::uint32_t first;
    std::uint32_t last;
};

class DiscoveryRange : public testing::TestWithParam<RangeCase>
{
};

TEST_P(DiscoveryRange, CoversTheHostAddresses)
{
    const Parsed p = Parse(GetParam().entry);
    // The message after << is evaluated only when the assertion fails, so errors[0] isn't touched
    // while the list is empty.
    ASSERT_TRUE(p.errors.empty()) << p.errors[0].reason;
    ASSERT_EQ(p.targets.ranges.size(), 1u);
    EXPECT_EQ(p.targets.ranges[0].first, GetParam().first);
    EXPECT_EQ(p.targets.ranges[0].last, GetParam().last);
    EXPECT_TRUE(p.targets.addresses.empty());
}

INSTANTIATE_TEST_SUITE_P(Entries, DiscoveryRange,
                         testing::Values(RangeCase{"127.0.1.0/24", 0x7F000101, 0x7F0001FE},
                                         RangeCase{"127.0.1.77/24", 0x7F000101, 0x7F0001FE},
                                         RangeCase{"127.0.0.0/16", 0x7F000001, 0x7F00FFFE},
                                         RangeCase{"127.0.0.8/31", 0x7F000008, 0x7F000009},
                                         RangeCase{"127.0.0.8/32", 0x7F000008, 0x7F000008},
                                         RangeCase{"127.0.9.10-127.0.9.40", 0x7F00090A, 0x7F000928},
                                         RangeCase{"127.0.0.0-127.0.255.255", 0x7F000000,
                                                   0x7F00FFFF}));

TEST(DiscoveryTargets, MalformedEntriesAreNamedAndTheRestKept)
{
    const Parsed p = Parse("127.0.1.0/24,127.0.0.0/15,10.0.0.0/33,10.0.0.0/,10.0.0/24,"
                           "10.0.0.9-10.0.0.1,10.0.0.0-10.1.0.0,224.0.0.0/24,"
                           "223.255.255.0-224.0.0.3,255.255.0.0/16,::1,fe80::/64,127.0.0.1");
    EXPECT_EQ(p.targets.ranges.size(), 1u);
    EXPECT_EQ(p.targets.addresses, std::vector<std::uint32_t>{0x7F000001});
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"127.0.0.0/15", "covers more than a /16"},
        {"10.0.0.0/33", "the prefix length is not a number from 0 to 32"},
        {"10.0.0.0/", "the prefix length is not a number from 0 to 32"},
        {"10.0.0/24", "not an IPv4 address before the '/'"},
        {"10.0.0.9-10.0.0.1", "the last address comes before the first"},
        {"10.0.0.0-10.1.0.0", "covers more than a /16"},
        {"224.0.0.0/24", "holds multicast addresses"},
        {"223.255.255.0-224.0.0.3", "holds multicast addresses"},
        {"255.255.0.0/16", "holds the broadcast address 255.255.255.255"},
        {"::1", "not an IPv4 address, prefix or range"},
        {"fe80::/64", "not an IPv4 address before the '/'"},
    };
    ASSERT_EQ(p.errors.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(p.errors[i].entry, expected[i].first);
        EXPECT_EQ(p.errors[i].reason, expected[i].second) << expected[i].first;
    }
}

TEST(DiscoveryTargets, EnvironmentWinsOverTheDefaultAndTheSearchFileAdds)
{
    TempDir config;
    // Points the lookup at an empty directory, so the first call finds no search file and the
    // variable alone decides.
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    // The test environment sets the loopback broadcast address only.
    std::vector<TargetError> errors;
    EXPECT_EQ(setting::DiscoveryTargets(&errors).addresses, std::vector<std::uint32_t>{0x7FFFFFFF});

    std::filesystem::create_directories(config.File("pelrin"));
    ASSERT_TRUE(WriteFileAtomically(config.File("pelrin/search"),
                                    "# plant network\n127.0.9.0/24   # line 2\n"
                                    "127.0.1.5-127.0.1.9, 127.0.0.1\nnonsense\n"));
    const SearchTargets targets = setting::DiscoveryTargets(&errors);
    EXPECT_EQ(targets.addresses, (std::vector<std::uint32_t>{0x7FFFFFFF, 0x7F000001}));
    EXPECT_EQ(targets.SweepSize(), 254u + 5u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].entry, "nonsense");

    setenv("PELRIN_DISCOVERY_ADDRS", "nothing valid", 1);
    errors.clear();
    // With no usable entry in the variable, its broadcast address is gone and no default takes its
    // place; only the address from the file is left.
    EXPECT_EQ(setting::DiscoveryTargets(&errors).addresses, std::vector<std::uint32_t>{0x7F000001});
    EXPECT_EQ(errors.size(), 3u);
    // Restores the value that the first check of this test relied on, for tests that run later in
    // the same process.
    setenv("PELRIN_DISCOVERY_ADDRS", "127.255.255.255", 1);
    unsetenv("XDG_CONFIG_HOME");
}

TEST(DiscoveryTargets, ASearchFileThatIsNoRegularFileIsReported)
{
    TempDir config;
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    // Creates a directory where the search file is expected.
    std::filesystem::create_directories(config.File("pelrin/search"));
    std::vector<TargetError> errors;
    const SearchTargets targets = setting::DiscoveryTargets(&errors);
    // An unusable search file costs only its own entries; the address from the variable still
    // counts.
    EXPECT_EQ(targets.addresses, std::vector<std::uint32_t>{0x7FFFFFFF});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].reason, config.File("pelrin/search") + ": not a regular file");
    unsetenv("XDG_CONFIG_HOME");
}

struct BoundCase
{
    const char* name;
    const char* list;
    std::vector<const char*> kept;    // RangeText of each range swept
    std::vector<const char*> leftOut; // RangeText of each range left out
};

class SweepBound : public testing::TestWithParam<BoundCase>
{
};

TEST_P(SweepBound, KeepsTheFirstAddressesOfTheRangesAndNamesTheRest)
{
    Parsed p = Parse(GetParam().list);
    ASSERT_TRUE(p.errors.empty()) << p.errors[0].reason;
    setting::BoundSweep(&p.targets);
    EXPECT_LE(p.targets.SweepSize(), setting::MaxSweepAddresses);
    const auto texts = [](const std::vector<AddressRange>& ranges) {
        std::vector<std::string> out;
        for (const AddressRange& r : ranges) {
            out.push_back(setting::RangeText(r));
        }
        return out;
    };
    EXPECT_EQ(texts(p.targets.ranges),
              std::vector<std::string>(GetParam().kept.begin(), GetParam().kept.end()));
    EXPECT_EQ(texts(p.targets.leftOut),
              std::vector<std::string>(GetParam().leftOut.begin(), GetParam().leftOut.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SweepBound,
    testing::Values(BoundCase{"FitsWhole",
                              "127.0.0.0/16, 127.1.0.0/31",
                              {"127.0.0.1-127.0.255.254", "127.1.0.0-127.1.0.1"},
                              {}},
                    BoundCase{"CutsOneAndLeavesOutTheNext",
                              "127.0.0.0/16, 127.1.0.0/29, 127.2.0.0/24",
                              {"127.0.0.1-127.0.255.254", "127.1.0.1-127.1.0.2"},
                              {"127.1.0.3-127.1.0.6", "127.2.0.1-127.2.0.254"}},
                    BoundCase{"LeavesOutASingleAddressRange",
                              "127.0.0.0-127.0.255.255, 127.1.0.7/32",
                              {"127.0.0.0-127.0.255.255"},
                              {"127.1.0.7"}},
                    BoundCase{"CountsARepeatedRangeTwice",
                              "127.0.0.0/24, 127.0.0.0/24",
                              {"127.0.0.1-127.0.0.254", "127.0.0.1-127.0.0.254"},
                              {}}),
    [](const testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

// A search file of 64 KiB of /16 entries once made one search sweep for minutes.
TEST(DiscoveryTargets, AFullSearchFileOfSixteensSweepsOneSixteensWorth)
{
    TempDir config;
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    std::string text;
    for (int i = 0; text.size() + 16 <= setting::SearchFileMaxBytes; ++i) {
        text += "127." + std::to_string(i % 256) + ".0.0/16\n";
    }
    std::filesystem::create_directories(config.File("pelrin"));
    ASSERT_TRUE(WriteFileAtomically(config.File("pelrin/search"), text));
    std::vector<TargetError> errors;
    const SearchTargets targets = setting::DiscoveryTargets(&errors);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(targets.SweepSize(), 65534u + 2u);
    ASSERT_GT(targets.leftOut.size(), 4000u);
    EXPECT_EQ(setting::RangeText(targets.leftOut[0]), "127.1.0.3-127.1.255.254");
    EXPECT_EQ(setting::RangeText(targets.leftOut[1]), "127.2.0.1-127.2.255.254");
}

} // namespace
