// Figures of the device library against 1000 emulated devices: how long one search
// takes and how many devices it finds, the receive buffer it gets, and the round trip
// of one GetConvSetting, and the paced sweeps of a /24 and a /16 range; then what 25
// searches find of 100 devices behind 30 % datagram loss each way. Prints its figures
// with the machine's load; run it by hand from build/bin.
#include "core/Ipv4Text.h"
#include "devices/DeviceRecords.h"
#include "platform/setting/DeviceSearch.h"
#include "platform/setting/SendPacer.h"
#include "platform/setting/UdpSocket.h"
#include "platform/setting/setting.h"
#include "protocols/device/DeviceProtocol.h"
#include "tests/support/ConvsimProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Search(const char* label, int capacity, int rounds)
{
    std::vector<DeviceEntry> table(static_cast<std::size_t>(capacity));
    std::vector<double> times;
    int complete = 0;
    int least = capacity;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        const int found = FindConverter(table.data(), capacity, 1, 1000);
        times.push_back(MsSince(start));
        complete += found == 1000 ? 1 : 0;
        least = std::min(least, found);
    }
    std::sort(times.begin(), times.end());
    std::printf("%-44s %d of %d searches found 1000 of 1000 (least %d); time median %.1f ms, "
                "max %.1f ms (goal: within 1100 ms)\n",
                label, complete, rounds, least, times[times.size() / 2], times.back());
}

// Replies to one discovery request that a socket holds when nobody reads it until
// they have all arrived: what a buffer of the given size is worth.
int RepliesHeld(std::uint16_t port, int bufferBytes)
{
    setting::UdpSocket socket;
    std::string error;
    if (!socket.Open(&error) || !socket.EnableBroadcast(&error)) {
        return -1;
    }
    if (bufferBytes > 0) {
        socket.GrowReceiveBuffer(bufferBytes);
    }
    devproto::Message request;
    request.transactionId = 1;
    if (!socket.SendTo(0x7FFFFFFF, port, devproto::Encode(request), &error)) {
        return -1;
    }
    // Nothing is read until the emulator has long sent its 1000 replies.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int held = 0;
    std::string datagram;
    std::uint32_t from = 0;
    std::uint16_t fromPort = 0;
    while (socket.Receive(&datagram, &from, &fromPort)) {
        ++held;
    }
    return held;
}

// SearchConverters over the 1000 devices: when the last of them was reported, and when
// the call returned (it listens for its whole timeout, having no capacity to fill).
void Streamed(int rounds)
{
    struct Last
    {
        Clock::time_point start;
        double thousandthMs = 0;
    };
    std::vector<double> thousandth;
    std::vector<double> returned;
    int least = 1000;
    for (int r = 0; r < rounds; ++r) {
        Last last{Clock::now()};
        const int found = SearchConverters(
            1000,
            [](const SearchProgress* progress, void* context) -> int32_t {
                auto* at = static_cast<Last*>(context);
                if (progress->entry && progress->found == 1000) {
                    at->thousandthMs = MsSince(at->start);
                }
                return 0;
            },
            &last);
        returned.push_back(MsSince(last.start));
        thousandth.push_back(last.thousandthMs);
        least = std::min(least, found);
    }
    std::sort(thousandth.begin(), thousandth.end());
    std::sort(returned.begin(), returned.end());
    std::printf("SearchConverters, 1000 devices, %d searches:  least %d found; 1000th reported "
                "after median %.1f ms (max %.1f), returned after median %.1f ms\n",
                rounds, least, thousandth[thousandth.size() / 2], thousandth.back(),
                returned[returned.size() / 2]);
}

// One search over a range that holds the emulator's first device, no broadcast target.
void Sweep(const char* label, const std::string& range)
{
    setenv("PELRIN_DISCOVERY_ADDRS", range.c_str(), 1);
    // Room for more than the emulator holds: the search runs the whole sweep.
    std::vector<DeviceEntry> table(1024);
    const auto start = Clock::now();
    const int found = FindConverter(table.data(), 1024, 1, 1000);
    std::printf("%-44s %s: found %d in %.0f ms (at most %d datagrams a second)\n", label,
                range.c_str(), found, MsSince(start), setting::SendPacer::RatePerSecond);
    setenv("PELRIN_DISCOVERY_ADDRS", "127.255.255.255", 1);
}

std::string LoadAverage()
{
    std::string one;
    std::string five;
    std::ifstream("/proc/loadavg") >> one >> five;
    return one + " " + five;
}

// Searches of 1000 ms over 100 devices that lose 30 % of what they receive and of what
// they send: the median and the least found.
bool LossySearches()
{
    constexpr int Devices = 100;
    constexpr int Searches = 25;
    ConvsimProcess lossy;
    if (!lossy.Start(Devices, {"--loss", "0.3"})) {
        std::fprintf(stderr, "bench_devices: the lossy convsim did not start\n");
        return false;
    }
    std::vector<int> found;
    for (int i = 0; i < Searches; ++i) {
        found.push_back(SearchConverters(1000, nullptr, nullptr));
    }
    std::sort(found.begin(), found.end());
    std::printf("%d searches of %d devices at 30 %% loss each way: median %d, least %d, most %d "
                "(goal: median >= 99, least >= 90)\n",
                Searches, Devices, found[found.size() / 2], found.front(), found.back());
    return true;
}

} // namespace

int main()
{
    std::printf("load average (1, 5 min) at start: %s\n", LoadAverage().c_str());
    ConvsimProcess sim;
    if (!sim.Start(1000)) {
        std::fprintf(stderr, "bench_devices: convsim did not start\n");
        return 1;
    }
    std::string rmemMax;
    std::ifstream("/proc/sys/net/core/rmem_max") >> rmemMax;
    setting::UdpSocket socket;
    std::string error;
    const int granted = socket.Open(&error)
                            ? socket.GrowReceiveBuffer(setting::DeviceSearch::WantedReceiveBuffer)
                            : 0;
    std::printf("search receive buffer: asked %d, granted %d bytes (net.core.rmem_max %s)\n",
                setting::DeviceSearch::WantedReceiveBuffer, granted, rmemMax.c_str());

    std::printf("replies held unread from one burst of 1000: default buffer %d, grown buffer %d\n",
                RepliesHeld(sim.Port(), 0),
                RepliesHeld(sim.Port(), setting::DeviceSearch::WantedReceiveBuffer));

    Search("search, table of 1000 (returns when full):", 1000, 20);
    Search("search, table of 1024 (listens 1000 ms):", 1024, 5);
    Streamed(5);

    const DeviceEntry entry = sim.Entry(500);
    ConverterSettings settings{};
    std::vector<double> times;
    for (int i = 0; i < 2000; ++i) {
        const auto start = Clock::now();
        if (GetConvSetting(&entry, &settings, 1, 2000) != 1) {
            std::fprintf(stderr, "bench_devices: GetConvSetting failed\n");
            return 1;
        }
        times.push_back(MsSince(start) * 1000.0);
    }
    std::sort(times.begin(), times.end());
    std::printf("GetConvSetting round trip over 2000 calls: median %.0f us, p99 %.0f us, max "
                "%.0f us\n",
                times[times.size() / 2], times[times.size() * 99 / 100], times.back());

    const std::uint32_t first = sim.FirstIp();
    Sweep("range sweep of a /24 (254 addresses):", netaddr::FormatIpv4(first & 0xFFFFFF00) + "/24");
    Sweep("range sweep of a /16 (65534 addresses):",
          netaddr::FormatIpv4(first & 0xFFFF0000) + "/16");
    sim.Stop();
    if (!LossySearches()) {
        return 1;
    }
    std::printf("load average (1, 5 min) at the end: %s\n", LoadAverage().c_str());
    return 0;
}
