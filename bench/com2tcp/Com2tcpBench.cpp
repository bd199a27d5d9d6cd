// Runs com2tcp (raw on the direct path and relayed by the pair daemon with --no-direct;
// --telnet without RFC 2217, with it refused by the echo, and with it agreed by an echo
// that answers DO COM-PORT-OPTION) and socat one after the other on the same pair, and a
// one-process socat PTY,link=... TCP:... beside them (the application opens its pty, no
// pair), and the floor of any pty-based port (bench_floor_relay: a pty master relayed to
// TCP with nothing else), and prints, for each: round-trip latency of 1 and of 64 bytes (median,
// p99), throughput with 32 KiB in flight, unbounded full-duplex throughput (or "deadlocked"), the
// bridge's CPU time per MB moved, that of the bridge and the pair daemon together (all the relay
// processes), and the bridge's peak RSS.
//
// The bridges take turns, three rounds, each on a fresh pair; every figure printed is the
// median of its three rounds, so a busy machine shifts all of them alike.
//
//   bench_com2tcp [megabytes]      (default 20)
#include "tests/platform/com2tcp/ByteExchange.h"
#include "tests/platform/com2tcp/EchoServer.h"
#include "tests/platform/com2tcp/TestPairBus.h"
#include "tests/support/ChildProcess.h"

#include "core/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Rounds = 2000;
constexpr std::size_t Window = 32 * 1024;
// Without progress for this long a run counts as deadlocked.
constexpr int StallMs = 5000;

struct Figures
{
    double medianUs1 = 0, p99Us1 = 0, medianUs64 = 0, p99Us64 = 0;
    double windowedMBs = 0;
    double duplexMBs = -1; // -1: deadlocked
    double cpuMsPerMB = 0;
    double allCpuMsPerMB = 0; // the bridge and the pair daemon
    long peakRssKb = 0;
};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// utime + stime of a process, in milliseconds.
double CpuMs(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::stol(field);
        }
    }
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long PeakRssKb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// Round trips of size bytes; returns the sorted times in microseconds.
std::vector<double> RoundTrips(int fd, std::size_t size)
{
    std::vector<double> times;
    const std::vector<std::uint8_t> bytes(size, 0x5A);
    for (int i = 0; i < Rounds + 50; ++i) {
        const auto start = Clock::now();
        const auto back = Exchange(fd, bytes, size, StallMs);
        if (back.size() != size) {
            return {};
        }
        if (i >= 50) { // the first ones warm the caches
            times.push_back(Seconds(Clock::now() - start) * 1e6);
        }
    }
    std::sort(times.begin(), times.end());
    return times;
}

// Streams total bytes with at most window of them on the way; MB/s, or -1 on a stall.
double Stream(int fd, std::size_t total, std::size_t window)
{
    const auto bytes = RandomBytes(total, 9);
    std::size_t sent = 0, received = 0;
    std::vector<std::uint8_t> buffer(65536);
    const auto start = Clock::now();
    while (received < total) {
        const bool canSend = sent < total && sent - received < window;
        pollfd pfd{fd, static_cast<short>(POLLIN | (canSend ? POLLOUT : 0)), 0};
        if (poll(&pfd, 1, StallMs) <= 0) {
            return -1;
        }
        if ((pfd.revents & POLLOUT) && canSend) {
            const std::size_t n = std::min(total - sent, window - (sent - received));
            const ssize_t w = write(fd, bytes.data() + sent, n);
            sent += w > 0 ? static_cast<std::size_t>(w) : 0;
        }
        if (pfd.revents & POLLIN) {
            const ssize_t r = read(fd, buffer.data(), buffer.size());
            if (r > 0) {
                if (!std::equal(buffer.begin(), buffer.begin() + r,
                                bytes.begin() + static_cast<std::ptrdiff_t>(received))) {
                    std::fprintf(stderr, "data corrupted at %zu\n", received);
                    return -1;
                }
                received += static_cast<std::size_t>(r);
            }
        }
    }
    return static_cast<double>(total) / 1e6 / Seconds(Clock::now() - start);
}

bool WaitForConnection(const EchoServer& echo)
{
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (echo.Connections() == 0) {
        if (Clock::now() > deadline) {
            return false;
        }
        usleep(1000);
    }
    return true;
}

bool Measure(const std::string& name, const TestPairBus& bus, std::size_t megabytes,
             Figures& figures)
{
    const bool agree = name == "com2tcp rfc2217";
    EchoServer echo(agree ? std::vector<std::uint8_t>{255, 253, 44} : std::vector<std::uint8_t>{});
    const std::string device = bus.PortPath("CON5");
    const std::string port = std::to_string(echo.Port());
    std::vector<std::string> argv;
    std::string application = bus.PortPath("COM5");
    // The floor's pty: the relay gets its master as descriptor 3.
    UniqueFd floorMaster;
    ChildProcess bridge;
    if (name == "floor") {
        floorMaster.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!floorMaster.Valid() || grantpt(floorMaster.Get()) != 0 ||
            unlockpt(floorMaster.Get()) != 0) {
            std::fprintf(stderr, "posix_openpt failed\n");
            return false;
        }
        application = ptsname(floorMaster.Get());
        argv = {BuiltProgram("bench_floor_relay"), port};
        bridge.PassDescriptors({floorMaster.Get()});
    } else if (name == "socat") {
        argv = {"/usr/bin/socat", device + ",raw,echo=0", "TCP:127.0.0.1:" + port + ",nodelay"};
    } else if (name == "socat PTY") {
        application = bus.PortPath("PTY5");
        argv = {"/usr/bin/socat", "PTY,link=" + application + ",raw,echo=0",
                "TCP:127.0.0.1:" + port + ",nodelay"};
    } else {
        argv = {BuiltProgram("com2tcp"), device, "127.0.0.1", port};
        if (name == "com2tcp relayed") {
            argv.insert(argv.begin() + 1, "--no-direct");
        } else if (name == "telnet no-2217") {
            argv.insert(argv.begin() + 1, {"--telnet", "--no-rfc2217"});
        } else if (name == "telnet refused") {
            argv.insert(argv.begin() + 1, "--telnet");
        } else if (agree) {
            argv.insert(argv.begin() + 1, "--telnet");
        }
    }
    if (!bridge.Start(argv) || !WaitForConnection(echo)) {
        std::fprintf(stderr, "%s did not connect\n", name.c_str());
        return false;
    }
    // socat makes its link once it has connected.
    int app = -1;
    for (int tries = 0; app < 0 && tries < 2000; ++tries) {
        app = open(application.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (app < 0) {
            usleep(1000);
        }
    }
    if (app < 0) {
        return false;
    }
    if (name == "socat PTY" || name == "floor") {
        termios tio{};
        tcgetattr(app, &tio);
        cfmakeraw(&tio);
        tcsetattr(app, TCSANOW, &tio);
    }
    const auto one = RoundTrips(app, 1);
    const auto sixtyFour = RoundTrips(app, 64);
    if (one.empty() || sixtyFour.empty()) {
        std::fprintf(stderr, "%s: round trip failed\n", name.c_str());
        close(app);
        return false;
    }
    figures.medianUs1 = one[one.size() / 2];
    figures.p99Us1 = one[one.size() * 99 / 100];
    figures.medianUs64 = sixtyFour[sixtyFour.size() / 2];
    figures.p99Us64 = sixtyFour[sixtyFour.size() * 99 / 100];

    const std::size_t total = megabytes * 1000 * 1000;
    const double cpuBefore = CpuMs(bridge.Pid());
    const double daemonBefore = CpuMs(bus.DaemonPid());
    figures.windowedMBs = Stream(app, total, Window);
    // The bridge moved every byte twice (there and back).
    const double moved = 2.0 * static_cast<double>(megabytes);
    const double bridgeCpu = CpuMs(bridge.Pid()) - cpuBefore;
    figures.cpuMsPerMB = bridgeCpu / moved;
    figures.allCpuMsPerMB = (bridgeCpu + CpuMs(bus.DaemonPid()) - daemonBefore) / moved;
    figures.duplexMBs = Stream(app, total, total);
    figures.peakRssKb = PeakRssKb(bridge.Pid());
    close(app);
    return figures.windowedMBs > 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
    std::printf("path: application -> COM5 -> (vspbusd pair -> CON5 ->) bridge -> TCP echo "
                "(127.0.0.1) and back, the direct path skipping the parenthesis; socat PTY: "
                "application -> its pty -> socat -> TCP echo; floor: the same with "
                "bench_floor_relay for socat; %zu MB per throughput run\n\n",
                megabytes);
    std::printf("%-18s %9s %9s %9s %9s %11s %11s %9s %9s %9s\n", "bridge", "1B med", "1B p99",
                "64B med", "64B p99", "32K-window", "full-dup", "CPU", "all CPU", "peak RSS");
    std::printf("%-18s %9s %9s %9s %9s %11s %11s %9s %9s %9s\n", "", "us", "us", "us", "us", "MB/s",
                "MB/s", "ms/MB", "ms/MB", "KiB");
    std::fflush(stdout);
    const std::vector<std::string> bridges{
        "com2tcp",         "com2tcp relayed", "telnet no-2217", "telnet refused",
        "com2tcp rfc2217", "socat",           "socat PTY",      "floor"};
    constexpr int Turns = 3;
    std::vector<std::vector<Figures>> results(bridges.size());
    for (int turn = 0; turn < Turns; ++turn) {
        for (std::size_t b = 0; b < bridges.size(); ++b) {
            // A pair of its own for each run, so a stalled run leaves nothing behind.
            TestPairBus bus;
            std::string error;
            if (!bus.StartWithPair("COM5", "CON5", &error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            Figures f;
            if (Measure(bridges[b], bus, megabytes, f)) {
                results[b].push_back(f);
            }
        }
    }
    int failures = 0;
    for (std::size_t b = 0; b < bridges.size(); ++b) {
        auto& runs = results[b];
        if (runs.empty()) {
            std::printf("%-18s failed\n", bridges[b].c_str());
            ++failures;
            continue;
        }
        auto median = [&runs](auto field) {
            std::vector<double> values;
            for (const auto& r : runs) {
                values.push_back(static_cast<double>(r.*field));
            }
            std::sort(values.begin(), values.end());
            return values[values.size() / 2];
        };
        char duplex[32];
        if (median(&Figures::duplexMBs) < 0) {
            std::snprintf(duplex, sizeof duplex, "deadlocked");
        } else {
            std::snprintf(duplex, sizeof duplex, "%.1f", median(&Figures::duplexMBs));
        }
        std::printf("%-18s %9.1f %9.1f %9.1f %9.1f %11.1f %11s %9.1f %9.1f %9.0f\n",
                    bridges[b].c_str(), median(&Figures::medianUs1), median(&Figures::p99Us1),
                    median(&Figures::medianUs64), median(&Figures::p99Us64),
                    median(&Figures::windowedMBs), duplex, median(&Figures::cpuMsPerMB),
                    median(&Figures::allCpuMsPerMB), median(&Figures::peakRssKb));
    }
    return failures == 0 ? 0 : 1;
}
