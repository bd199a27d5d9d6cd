// Searches over address ranges with no broadcast target: devices beyond the local
// broadcast domain are found by a paced unicast sweep.
#include "devices/DeviceRecords.h"
#include "platform/setting/RangeSweep.h"
#include "platform/setting/protocol/Ipv4Text.h"
#include "platform/setting/setting.h"
#include "tests/platform/convsim/ConvsimProcess.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// The devices of one convsim, from 127.0.1.250 to 127.0.9.20: a few in 127.0.1.0/24,
// many between the two ranges, a few in 127.0.9.0/24.
constexpr std::uint32_t FirstDevice = 0x7F0001FA;
constexpr int DeviceCount = 0x7F000914 - 0x7F0001FA + 1;

bool InSearchedRanges(std::uint32_t address)
{
    const auto in = [address](std::uint32_t first, std::uint32_t last) {
        return address >= first && address <= last;
    };
    return in(0x7F000101, 0x7F0001FE) || in(0x7F000901, 0x7F0009FE);
}

std::vector<std::string> Argv(std::uint16_t port, std::uint32_t first, int count)
{
    return {BuiltProgram("convsim"),
            "--count",
            std::to_string(count),
            "--port",
            std::to_string(port),
            "--first-ip",
            netaddr::FormatIpv4(first),
            "--local-port",
            "0"};
}

int Search(DeviceTable* table, int timeoutMs)
{
    return FindConverter(table->entries, DeviceTableCapacity, 1, timeoutMs);
}

TEST(SearchRanges, TwoRangesFindEveryDeviceInThemOnce)
{
    const auto port = static_cast<std::uint16_t>(FreeUdpPort());
    ChildProcess sim;
    ASSERT_TRUE(sim.Start(Argv(port, FirstDevice, DeviceCount)));
    ASSERT_TRUE(sim.WaitForLine("convsim: ready", 60000));
    setenv("PELRIN_DEVICE_PORT", std::to_string(port).c_str(), 1);
    setenv("PELRIN_DISCOVERY_ADDRS", "127.0.1.0/24, 127.0.9.0/24", 1);

    auto table = std::make_unique<DeviceTable>();
    const int found = Search(table.get(), 1000);
    setenv("PELRIN_DISCOVERY_ADDRS", "127.255.255.255", 1);

    std::set<std::string> expected;
    for (int i = 0; i < DeviceCount; ++i) {
        if (InSearchedRanges(FirstDevice + static_cast<std::uint32_t>(i))) {
            expected.insert(ConvsimProcess::MacText(i) + " " +
                            netaddr::FormatIpv4(FirstDevice + static_cast<std::uint32_t>(i)));
        }
    }
    ASSERT_EQ(expected.size(), 25u);
    std::set<std::string> seen;
    for (int i = 0; i < found; ++i) {
        const DeviceEntry& e = table->entries[i];
        EXPECT_TRUE(seen.insert(std::string(e.macText) + " " + e.ipText).second) << e.macText;
    }
    EXPECT_EQ(seen, expected);
}

// Counts what reaches the protocol port on every loopback address no device holds, by
// the kernel's receive time.
class SweepCounter
{
public:
    explicit SweepCounter(std::uint16_t port)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        const int buffer = 8 << 20;
        if (setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0) {
            setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        }
        const sockaddr_in any = netaddr::SocketAddress(INADDR_ANY, port);
        m_bound = bind(m_fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
        m_thread = std::thread([this] { Run(); });
    }
    ~SweepCounter()
    {
        Stop();
        close(m_fd);
    }

    // Waits until count datagrams arrived (or a generous deadline), then stops counting.
    void StopAt(std::size_t count)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_count < count && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Stop();
    }
    bool Bound() const { return m_bound; }

    // The most datagrams that arrived within any one second.
    std::size_t MostInOneSecond()
    {
        std::sort(m_arrivals.begin(), m_arrivals.end());
        std::size_t most = 0;
        std::size_t from = 0;
        for (std::size_t to = 0; to < m_arrivals.size(); ++to) {
            while (m_arrivals[to] - m_arrivals[from] >= 1'000'000'000) {
                ++from;
            }
            most = std::max(most, to - from + 1);
        }
        return most;
    }
    std::size_t Total() const { return m_arrivals.size(); }

private:
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    void Run()
    {
        char data[1024];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        while (!m_stop) {
            pollfd pfd{m_fd, POLLIN, 0};
            if (poll(&pfd, 1, 50) <= 0) {
                continue;
            }
            iovec io{data, sizeof data};
            msghdr message{};
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            if (recvmsg(m_fd, &message, MSG_DONTWAIT) < 0) {
                continue;
            }
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec at{};
                    std::memcpy(&at, CMSG_DATA(c), sizeof at);
                    m_arrivals.push_back(static_cast<long long>(at.tv_sec) * 1'000'000'000 +
                                         at.tv_nsec);
                    ++m_count;
                }
            }
        }
    }

    int m_fd = -1;
    bool m_bound = false;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_count{0};
    std::vector<long long> m_arrivals;
    std::thread m_thread;
};

// convsim holds the protocol port on every address, so the sweep is counted here, where
// nothing else listens on that port.
TEST(SearchRanges, ASixteenIsSweptOnceUnderItsRate)
{
    const auto port = static_cast<std::uint16_t>(FreeUdpPort());
    SweepCounter counter(port);
    ASSERT_TRUE(counter.Bound());
    setenv("PELRIN_DEVICE_PORT", std::to_string(port).c_str(), 1);
    setenv("PELRIN_DISCOVERY_ADDRS", "127.0.0.0/16", 1);
    auto table = std::make_unique<DeviceTable>();
    EXPECT_EQ(Search(table.get(), 1000), 0);
    setenv("PELRIN_DISCOVERY_ADDRS", "127.255.255.255", 1);
    counter.StopAt(65534);
    // A second may hold one burst more than the rate, and a little for timestamp jitter.
    constexpr std::size_t Limit = setting::RangeSweep::RatePerSecond * 102 / 100;
    EXPECT_LE(counter.MostInOneSecond(), Limit);
    EXPECT_EQ(counter.Total(), 65534u);
}

TEST(SearchRanges, ASixteenSweepFindsTheDevicesInIt)
{
    const auto port = static_cast<std::uint16_t>(FreeUdpPort());
    ChildProcess sim;
    ASSERT_TRUE(sim.Start(Argv(port, 0x7F00C801, 5)));
    ASSERT_TRUE(sim.WaitForLine("convsim: ready", 30000));
    setenv("PELRIN_DEVICE_PORT", std::to_string(port).c_str(), 1);
    setenv("PELRIN_DISCOVERY_ADDRS", "127.0.0.0/16", 1);
    auto table = std::make_unique<DeviceTable>();
    EXPECT_EQ(Search(table.get(), 1000), 5);
    setenv("PELRIN_DISCOVERY_ADDRS", "127.255.255.255", 1);
}

} // namespace
