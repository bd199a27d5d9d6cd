// SearchConverters: each device reported as it answers, beyond any table's size, and a
// search its callback ends, with or without answers.
#include "devices/DeviceRecords.h"
#include "platform/setting/setting.h"
#include "tests/support/ConvsimProcess.h"
#include "tests/support/HeldPort.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// What the callback saw, and when it ends the search.
struct Reports
{
    std::vector<DeviceEntry> entries;
    std::vector<int> foundCounts;
    int ticks = 0;
    int lastElapsedMs = 0;
    int lastSearchMs = 0;
    int stopAfterDevices = -1; // end the search at this many devices
    int stopAfterTicks = -1;   // end it at this many calls without a device

    static int32_t Take(const SearchProgress* progress, void* context)
    {
        auto* self = static_cast<Reports*>(context);
        self->lastElapsedMs = progress->elapsedMs;
        self->lastSearchMs = progress->searchMs;
        if (progress->entry) {
            self->entries.push_back(*progress->entry);
            self->foundCounts.push_back(progress->found);
            return self->stopAfterDevices == static_cast<int>(self->entries.size()) ? 1 : 0;
        }
        ++self->ticks;
        return self->stopAfterTicks == self->ticks ? 1 : 0;
    }
};

std::string MacOf(const DeviceEntry& entry)
{
    return {entry.macText, strnlen(entry.macText, sizeof entry.macText)};
}

TEST(SearchConverters, ReportsEveryDeviceOnceBeyondTheTablesThousand)
{
    constexpr int Devices = 1200;
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(Devices));

    Reports reports;
    EXPECT_EQ(SearchConverters(1000, &Reports::Take, &reports), Devices);
    ASSERT_EQ(reports.entries.size(), static_cast<std::size_t>(Devices));
    std::set<std::string> seen;
    for (std::size_t i = 0; i < reports.entries.size(); ++i) {
        const DeviceEntry& entry = reports.entries[i];
        EXPECT_EQ(reports.foundCounts[i], static_cast<int>(i) + 1);
        EXPECT_TRUE(seen.insert(MacOf(entry)).second) << "reported twice: " << MacOf(entry);
        EXPECT_EQ(entry.typeWord, ListedDeviceTypeWord);
    }
    for (int i = 0; i < Devices; ++i) {
        EXPECT_EQ(seen.count(ConvsimProcess::MacText(i)), 1u) << "not reported: " << i;
    }
    const DeviceEntry expected = sim.Entry(Devices - 1);
    bool matched = false;
    for (const DeviceEntry& entry : reports.entries) {
        if (MacOf(entry) == MacOf(expected)) {
            matched = std::memcmp(&entry, &expected, sizeof entry) == 0;
        }
    }
    EXPECT_TRUE(matched) << "the last device's entry differs from FindConverter's";

    // The classic call runs the same search and keeps to its table.
    auto table = std::make_unique<DeviceTable>();
    EXPECT_EQ(FindConverter(table->entries, DeviceTableCapacity, 1, 1000), DeviceTableCapacity);
}

// Each device loses 30 % of the requests it receives and of its answers: a 1000 ms
// search still finds nearly all of them, search after search.
TEST(SearchConverters, FindsNearlyEveryDeviceAtThirtyPercentLossEachWay)
{
    constexpr int Devices = 100;
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(Devices, {"--loss", "0.3"}));
    for (int search = 0; search < 3; ++search) {
        // All eight rounds fail for a device with a probability of 0.51^8 (0.5 %), so about
        // one device in 200 is missed; three rounds missed one in eight. The bound leaves
        // room for what a machine under full load drops on top (late or lost datagrams).
        EXPECT_GE(SearchConverters(1000, nullptr, nullptr), 90) << "search " << search;
    }
}

TEST(SearchConverters, TheCallbackEndsTheSearchAtADevice)
{
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(50));
    Reports reports;
    reports.stopAfterDevices = 5;
    // A timeout far beyond the test's deadline: only the callback can end this search.
    EXPECT_EQ(SearchConverters(600000, &Reports::Take, &reports), 5);
    EXPECT_EQ(reports.entries.size(), 5u);
}

TEST(SearchConverters, TheCallbackCancelsASearchThatNothingAnswers)
{
    const HeldUdpPort silent;
    setenv("PELRIN_DEVICE_PORT", std::to_string(silent.Port()).c_str(), 1);
    Reports reports;
    reports.stopAfterTicks = 3;
    EXPECT_EQ(SearchConverters(600000, &Reports::Take, &reports), 0);
    EXPECT_EQ(reports.ticks, 3);
    EXPECT_TRUE(reports.entries.empty());
    EXPECT_EQ(reports.lastSearchMs, 600000);
    EXPECT_LT(reports.lastElapsedMs, reports.lastSearchMs);
}

TEST(SearchConverters, CountsWithoutACallbackAndFailsWithMinusOne)
{
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(3));
    EXPECT_EQ(SearchConverters(500, nullptr, nullptr), 3);

    Reports reports;
    EXPECT_EQ(SearchConverters(-1, &Reports::Take, &reports), -1);
    setenv("PELRIN_DEVICE_PORT", "70000", 1);
    EXPECT_EQ(SearchConverters(100, &Reports::Take, &reports), -1);
    setenv("PELRIN_DISCOVERY_ADDRS", "bogus", 1);
    setenv("PELRIN_DEVICE_PORT", std::to_string(sim.Port()).c_str(), 1);
    EXPECT_EQ(SearchConverters(100, &Reports::Take, &reports), -1);
    setenv("PELRIN_DISCOVERY_ADDRS", "127.255.255.255", 1);
    EXPECT_EQ(reports.ticks + static_cast<int>(reports.entries.size()), 0);
}

} // namespace
