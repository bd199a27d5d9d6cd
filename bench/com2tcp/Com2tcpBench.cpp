// Runs com2tcp (raw on the direct path and relayed by the pair daemon with --no-direct;
// --telnet without RFC 2217, with it refused by the echo, and with it agreed by an echo
// that answers DO COM-PORT-OPTION) and socat on a pair of their own each, a one-process
// socat PTY,link=... TCP:... beside them (the application opens its pty, no pair), and the
// floor of any pty-based port (bench_floor_relay: a pty master relayed to TCP with nothing
// else; "floor packet": the same with the master in packet mode, as the direct path's is,
// not run unless named), and prints, for each: round-trip latency of 1 and of 64 bytes (median,
// p99), the CPU of every relay process per 1-byte round trip and while idle, throughput with 16 and
// with 32 KiB in flight, unbounded full-duplex throughput (or "deadlocked"), the bridge's
// CPU time per MB moved, that of the bridge and the pair daemon together (all the relay
// processes), and the bridge's peak RSS; then each turn's ratios to socat PTY's (and the
// floor's) with the machine's load average, and the median of those ratios.
//
// In each turn every bridge runs at once, each with its own echo, and they take turns
// within each measurement: a block of round trips each in turn (back to back within a
// block, as an application polling a device makes them), one slice of each windowed stream
// each in turn. So a change in what the machine does meanwhile falls on all of them alike
// and a ratio compares like with like. Each figure printed is the median of its turns (three
// unless told), each turn on fresh pairs and processes; a ratio is the median of the turns'
// ratios.
//
//   bench_com2tcp [--turns N] [megabytes [bridge...]]   (default 3 turns, 20 MB, every bridge)
#include "tests/support/ByteExchange.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EchoServer.h"
#include "tests/support/ProcessCpu.h"
#include "tests/support/TestPairBus.h"

#include "core/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Rounds = 2000;
// Round trips go in blocks of this many, the bridges taking turns.
constexpr int RoundBlock = 100;
constexpr std::size_t SmallWindow = 16 * 1024;
constexpr std::size_t Window = 32 * 1024;
// How long every bridge sits idle while its CPU is counted.
constexpr int IdleMs = 1000;
// The windowed stream goes in this many slices, the bridges taking turns.
constexpr int StreamSlices = 10;
// Without progress for this long a run counts as deadlocked.
constexpr int StallMs = 5000;

struct Figures
{
    double medianUs1 = 0, p99Us1 = 0, medianUs64 = 0, p99Us64 = 0;
    double roundTripCpuUs = 0; // every relay process, per 1-byte round trip
    double idleCpuMsPerS = 0;  // every relay process, with no traffic
    double smallWindowMBs = 0, windowedMBs = 0;
    double toNetworkMBs = 0, fromNetworkMBs = 0; // bulk one way, application -> TCP and back
    double duplexMBs = -1;                       // -1: deadlocked
    double cpuMsPerMB = 0;
    double allCpuMsPerMB = 0; // the bridge and the pair daemon
    long peakRssKb = 0;
};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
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

// One bridge under test, connected to its echo, with the application's end open.
struct Relay
{
    std::string name;
    TestPairBus bus;
    std::unique_ptr<EchoServer> echo;
    UniqueFd floorMaster; // the floor's pty: the relay gets it as descriptor 3
    ChildProcess bridge;
    UniqueFd app;
    std::vector<double> one, sixtyFour; // round trips, microseconds
    double roundTripCpuMs = 0, idleCpuMs = 0;
    double smallStreamSeconds = 0, streamSeconds = 0, cpuMs = 0, allCpuMs = 0;
    double toNetworkSeconds = 0, fromNetworkSeconds = 0;
    std::size_t emitted = 0; // bytes the echo has sent of its own
    bool failed = false;

    std::vector<pid_t> Processes() const { return {bridge.Pid(), bus.DaemonPid()}; }
};

// One round trip of size bytes in microseconds; negative when they did not come back.
double RoundTrip(int fd, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(size, 0x5A);
    const auto start = Clock::now();
    if (Exchange(fd, bytes, size, StallMs).size() != size) {
        return -1;
    }
    return Seconds(Clock::now() - start) * 1e6;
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

bool Telnet(const std::string& name)
{
    return name.find("telnet") != std::string::npos || name.find("rfc2217") != std::string::npos;
}

// Bulk one way, as fast as it goes: the application's bytes into the echo taken as a sink
// (toNetwork), or the echo's own bytes to the application; seconds, or -1 on a stall or a
// wrong byte.
double OneWay(Relay& relay, std::size_t total, bool toNetwork)
{
    const int fd = relay.app.Get();
    const auto start = Clock::now();
    std::vector<std::uint8_t> buffer(65536);
    if (toNetwork) {
        const auto bytes = RandomBytes(total, 11);
        // On a telnet connection every 0xFF goes doubled.
        const std::size_t wire =
            total + (Telnet(relay.name)
                         ? static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), 0xFF))
                         : 0);
        const std::size_t goal = relay.echo->Discarded() + wire;
        relay.echo->Discard(wire);
        std::size_t sent = 0;
        while (sent < total) {
            pollfd pfd{fd, POLLOUT, 0};
            if (poll(&pfd, 1, StallMs) <= 0) {
                return -1;
            }
            const ssize_t w = write(fd, bytes.data() + sent, total - sent);
            sent += w > 0 ? static_cast<std::size_t>(w) : 0;
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(StallMs);
        while (relay.echo->Discarded() < goal) {
            if (Clock::now() > deadline) {
                return -1;
            }
            usleep(20);
        }
    } else {
        relay.echo->Emit(total);
        std::size_t received = 0;
        while (received < total) {
            pollfd pfd{fd, POLLIN, 0};
            if (poll(&pfd, 1, StallMs) <= 0) {
                return -1;
            }
            const ssize_t r = read(fd, buffer.data(), std::min(buffer.size(), total - received));
            for (ssize_t i = 0; i < r; ++i, ++received) {
                if (buffer[static_cast<std::size_t>(i)] != (relay.emitted + received) % 255) {
                    std::fprintf(stderr, "%s: a wrong byte from the network\n", relay.name.c_str());
                    return -1;
                }
            }
        }
        relay.emitted += total;
    }
    return Seconds(Clock::now() - start);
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

// Starts the bridge on a pair of its own (the pair bus sets this process's VCOM_DIR, which
// the bridge inherits, so each is started before the next bus) and opens its application end.
bool Start(Relay& relay)
{
    const std::string& name = relay.name;
    std::string error;
    if (!relay.bus.StartWithPair("COM5", "CON5", &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    const bool agree = name == "com2tcp rfc2217";
    relay.echo = std::make_unique<EchoServer>(agree ? std::vector<std::uint8_t>{255, 253, 44}
                                                    : std::vector<std::uint8_t>{});
    const std::string device = relay.bus.PortPath("CON5");
    const std::string port = std::to_string(relay.echo->Port());
    std::vector<std::string> argv;
    std::string application = relay.bus.PortPath("COM5");
    if (name == "floor" || name == "floor packet") {
        relay.floorMaster.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!relay.floorMaster.Valid() || grantpt(relay.floorMaster.Get()) != 0 ||
            unlockpt(relay.floorMaster.Get()) != 0) {
            std::fprintf(stderr, "posix_openpt failed\n");
            return false;
        }
        application = ptsname(relay.floorMaster.Get());
        argv = {BuiltProgram("bench_floor_relay"), port};
        if (name == "floor packet") {
            argv.insert(argv.begin() + 1, "--packet");
        }
        relay.bridge.PassDescriptors({relay.floorMaster.Get()});
    } else if (name == "socat") {
        argv = {"/usr/bin/socat", device + ",raw,echo=0", "TCP:127.0.0.1:" + port + ",nodelay"};
    } else if (name == "socat PTY") {
        application = relay.bus.PortPath("PTY5");
        argv = {"/usr/bin/socat", "PTY,link=" + application + ",raw,echo=0",
                "TCP:127.0.0.1:" + port + ",nodelay"};
    } else {
        argv = {BuiltProgram("com2tcp"), device, "127.0.0.1", port};
        if (name == "com2tcp low-latency") {
            argv.insert(argv.begin() + 1, "--low-latency");
        } else if (name == "com2tcp relayed") {
            argv.insert(argv.begin() + 1, "--no-direct");
        } else if (name == "telnet no-2217") {
            argv.insert(argv.begin() + 1, {"--telnet", "--no-rfc2217"});
        } else if (name == "telnet refused" || agree) {
            argv.insert(argv.begin() + 1, "--telnet");
        }
    }
    if (!relay.bridge.Start(argv) || !WaitForConnection(*relay.echo)) {
        std::fprintf(stderr, "%s did not connect\n", name.c_str());
        return false;
    }
    // socat makes its link once it has connected.
    for (int tries = 0; !relay.app.Valid() && tries < 2000; ++tries) {
        relay.app.Reset(open(application.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (!relay.app.Valid()) {
            usleep(1000);
        }
    }
    if (!relay.app.Valid()) {
        return false;
    }
    if (name == "socat PTY" || name == "floor" || name == "floor packet") {
        termios tio{};
        tcgetattr(relay.app.Get(), &tio);
        cfmakeraw(&tio);
        tcsetattr(relay.app.Get(), TCSANOW, &tio);
    }
    return true;
}

// Round trips of size bytes, a block per bridge in turn; each bridge's times sorted, and
// the CPU they cost added up in cpuMs when given.
void RoundTrips(std::vector<std::unique_ptr<Relay>>& relays, std::size_t size,
                std::vector<double> Relay::*times, double Relay::*cpuMs = nullptr)
{
    for (int block = 0; block < Rounds / RoundBlock + 1; ++block) {
        for (auto& relay : relays) {
            const double before = CpuMs(relay->Processes());
            for (int i = 0; i < RoundBlock && !relay->failed; ++i) {
                const double us = RoundTrip(relay->app.Get(), size);
                if (us < 0) {
                    std::fprintf(stderr, "%s: round trip failed\n", relay->name.c_str());
                    relay->failed = true;
                } else if (block > 0) { // the first block warms the caches
                    ((*relay).*times).push_back(us);
                }
            }
            if (cpuMs && block > 0) {
                (*relay).*cpuMs += CpuMs(relay->Processes()) - before;
            }
        }
    }
    for (auto& relay : relays) {
        std::sort(((*relay).*times).begin(), ((*relay).*times).end());
    }
}

// One slice of the stream with window bytes in flight for every bridge in turn.
void StreamSlice(std::vector<std::unique_ptr<Relay>>& relays, std::size_t slice, std::size_t window,
                 double Relay::*seconds)
{
    for (auto& relay : relays) {
        if (relay->failed) {
            continue;
        }
        const std::vector<pid_t> bridge{relay->bridge.Pid()};
        const double cpuBefore = CpuMs(bridge), allBefore = CpuMs(relay->Processes());
        const double mbs = Stream(relay->app.Get(), slice, window);
        if (mbs < 0) {
            std::fprintf(stderr, "%s: the windowed stream stalled\n", relay->name.c_str());
            relay->failed = true;
            continue;
        }
        (*relay).*seconds += static_cast<double>(slice) / 1e6 / mbs;
        relay->cpuMs += CpuMs(bridge) - cpuBefore;
        relay->allCpuMs += CpuMs(relay->Processes()) - allBefore;
    }
}

// One slice of bulk one way each way for every bridge in turn.
void OneWaySlice(std::vector<std::unique_ptr<Relay>>& relays, std::size_t slice)
{
    for (auto& relay : relays) {
        for (const bool toNetwork : {true, false}) {
            if (relay->failed) {
                continue;
            }
            const double seconds = OneWay(*relay, slice, toNetwork);
            if (seconds < 0) {
                std::fprintf(stderr, "%s: the one-way stream stalled\n", relay->name.c_str());
                relay->failed = true;
                continue;
            }
            (toNetwork ? relay->toNetworkSeconds : relay->fromNetworkSeconds) += seconds;
        }
    }
}

// One turn: every bridge at once, measured in turns; nothing for a bridge that failed.
void MeasureTurn(const std::vector<std::string>& names, std::size_t megabytes,
                 std::vector<std::optional<Figures>>& figures)
{
    std::vector<std::unique_ptr<Relay>> relays;
    for (const auto& name : names) {
        relays.push_back(std::make_unique<Relay>());
        relays.back()->name = name;
        relays.back()->failed = !Start(*relays.back());
    }
    RoundTrips(relays, 1, &Relay::one, &Relay::roundTripCpuMs);
    RoundTrips(relays, 64, &Relay::sixtyFour);
    std::vector<double> idleBefore;
    for (auto& relay : relays) {
        idleBefore.push_back(CpuMs(relay->Processes()));
    }
    usleep(IdleMs * 1000);
    for (std::size_t r = 0; r < relays.size(); ++r) {
        relays[r]->idleCpuMs = CpuMs(relays[r]->Processes()) - idleBefore[r];
    }
    // Half the megabytes with each window.
    const std::size_t slice = megabytes * 1000 * 1000 / 2 / StreamSlices;
    for (int s = 0; s < StreamSlices && slice > 0; ++s) {
        StreamSlice(relays, slice, SmallWindow, &Relay::smallStreamSeconds);
        StreamSlice(relays, slice, Window, &Relay::streamSeconds);
        OneWaySlice(relays, slice);
    }
    figures.assign(relays.size(), std::nullopt);
    for (std::size_t r = 0; r < relays.size(); ++r) {
        Relay& relay = *relays[r];
        if (relay.failed || relay.one.empty() || relay.streamSeconds <= 0) {
            continue;
        }
        Figures f;
        f.medianUs1 = relay.one[relay.one.size() / 2];
        f.p99Us1 = relay.one[relay.one.size() * 99 / 100];
        f.medianUs64 = relay.sixtyFour[relay.sixtyFour.size() / 2];
        f.p99Us64 = relay.sixtyFour[relay.sixtyFour.size() * 99 / 100];
        f.roundTripCpuUs = relay.roundTripCpuMs * 1000 / static_cast<double>(relay.one.size());
        f.idleCpuMsPerS = relay.idleCpuMs * 1000 / IdleMs;
        const double streamed = static_cast<double>(slice * StreamSlices) / 1e6;
        f.smallWindowMBs = streamed / relay.smallStreamSeconds;
        f.windowedMBs = streamed / relay.streamSeconds;
        f.toNetworkMBs = streamed / relay.toNetworkSeconds;
        f.fromNetworkMBs = streamed / relay.fromNetworkSeconds;
        // The bridge moved every byte twice (there and back), in both windowed streams.
        f.cpuMsPerMB = relay.cpuMs / (4 * streamed);
        f.allCpuMsPerMB = relay.allCpuMs / (4 * streamed);
        // Unbounded: one bridge at a time, since a stall costs the whole wait.
        f.duplexMBs = Stream(relay.app.Get(), megabytes * 1000 * 1000, megabytes * 1000 * 1000);
        f.peakRssKb = PeakRssKb(relay.bridge.Pid());
        figures[r] = f;
    }
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f", one, five, fifteen);
    return text;
}

double Median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each ratio of one bridge's figures to another's, as printed per turn and as medians.
struct Ratio
{
    const char* label;
    double Figures::*field;
};
constexpr Ratio Ratios[] = {
    {"1B med", &Figures::medianUs1},        {"1B p99", &Figures::p99Us1},
    {"64B med", &Figures::medianUs64},      {"CPU/RT", &Figures::roundTripCpuUs},
    {"16K", &Figures::smallWindowMBs},      {"32K", &Figures::windowedMBs},
    {"full-dup", &Figures::duplexMBs},      {"app->TCP", &Figures::toNetworkMBs},
    {"TCP->app", &Figures::fromNetworkMBs}, {"CPU/MB", &Figures::allCpuMsPerMB},
};

std::string RatioLine(const Figures& x, const Figures& y)
{
    std::string line;
    for (const Ratio& ratio : Ratios) {
        char part[48];
        if (x.*ratio.field < 0 || y.*ratio.field <= 0) {
            std::snprintf(part, sizeof part, "%s%s -", line.empty() ? "" : ", ", ratio.label);
        } else {
            std::snprintf(part, sizeof part, "%s%s %.2fx", line.empty() ? "" : ", ", ratio.label,
                          x.*ratio.field / y.*ratio.field);
        }
        line += part;
    }
    return line;
}

} // namespace

int main(int argc, char** argv)
{
    int turns = 3;
    if (argc > 2 && std::string(argv[1]) == "--turns") {
        turns = std::max(1, std::atoi(argv[2]));
        argc -= 2;
        argv += 2;
    }
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
    std::vector<std::string> bridges{"com2tcp",        "com2tcp low-latency", "com2tcp relayed",
                                     "telnet no-2217", "telnet refused",      "com2tcp rfc2217",
                                     "socat",          "socat PTY",           "floor"};
    if (argc > 2) {
        bridges.assign(argv + 2, argv + argc); // names as in the table, e.g. "socat PTY"
    }
    std::printf("path: application -> COM5 -> (vspbusd pair -> CON5 ->) bridge -> TCP echo "
                "(127.0.0.1) and back, the direct path skipping the parenthesis; socat PTY: "
                "application -> its pty -> socat -> TCP echo; floor: the same with "
                "bench_floor_relay for socat; %zu MB per throughput run, %d turns\n\n",
                megabytes, turns);
    // Each bridge against socat PTY, and the direct path against the floor.
    const auto index = [&bridges](const std::string& name) {
        return static_cast<std::size_t>(std::find(bridges.begin(), bridges.end(), name) -
                                        bridges.begin());
    };
    std::vector<std::pair<std::size_t, std::size_t>> comparisons;
    for (std::size_t b = 0; b < bridges.size(); ++b) {
        if (index("socat PTY") < bridges.size() && bridges[b] != "socat PTY") {
            comparisons.emplace_back(b, index("socat PTY"));
        }
    }
    for (const char* floor : {"floor", "floor packet"}) {
        if (index("com2tcp") < bridges.size() && index(floor) < bridges.size()) {
            comparisons.emplace_back(index("com2tcp"), index(floor));
        }
    }
    std::fflush(stdout);
    // results[b][turn]: nothing where the bridge failed in that turn.
    std::vector<std::vector<std::optional<Figures>>> results(bridges.size());
    for (int turn = 0; turn < turns; ++turn) {
        const std::string loadBefore = LoadAverage();
        std::vector<std::optional<Figures>> figures;
        MeasureTurn(bridges, megabytes, figures);
        for (std::size_t b = 0; b < bridges.size(); ++b) {
            results[b].push_back(figures[b]);
        }
        // Ratios within a turn are fair whatever the machine does; the load says how busy.
        std::printf("turn %d, load average %s at its start, %s at its end:\n", turn + 1,
                    loadBefore.c_str(), LoadAverage().c_str());
        for (const auto& [a, b] : comparisons) {
            if (figures[a] && figures[b]) {
                std::printf("  %s / %s: %s\n", bridges[a].c_str(), bridges[b].c_str(),
                            RatioLine(*figures[a], *figures[b]).c_str());
            }
        }
        std::fflush(stdout);
    }
    std::printf("\n%-20s %8s %8s %8s %8s %7s %7s %8s %8s %8s %8s %8s %7s %7s %8s\n", "bridge",
                "1B med", "1B p99", "64B med", "64B p99", "CPU/RT", "idle", "16K-win", "32K-win",
                "full-dup", "app->TCP", "TCP->app", "CPU", "all CPU", "peak RSS");
    std::printf("%-20s %8s %8s %8s %8s %7s %7s %8s %8s %8s %8s %8s %7s %7s %8s\n", "", "us", "us",
                "us", "us", "us", "ms/s", "MB/s", "MB/s", "MB/s", "MB/s", "MB/s", "ms/MB", "ms/MB",
                "KiB");
    int failures = 0;
    for (std::size_t b = 0; b < bridges.size(); ++b) {
        std::vector<Figures> runs;
        for (const auto& f : results[b]) {
            if (f) {
                runs.push_back(*f);
            }
        }
        if (runs.empty()) {
            std::printf("%-20s failed\n", bridges[b].c_str());
            ++failures;
            continue;
        }
        auto median = [&runs](auto field) {
            std::vector<double> values;
            for (const auto& r : runs) {
                values.push_back(static_cast<double>(r.*field));
            }
            return Median(values);
        };
        char duplex[32];
        if (median(&Figures::duplexMBs) < 0) {
            std::snprintf(duplex, sizeof duplex, "deadlocked");
        } else {
            std::snprintf(duplex, sizeof duplex, "%.1f", median(&Figures::duplexMBs));
        }
        std::printf("%-20s %8.1f %8.1f %8.1f %8.1f %7.1f %7.2f %8.1f %8.1f %8s %8.1f %8.1f %7.2f "
                    "%7.2f %8.0f\n",
                    bridges[b].c_str(), median(&Figures::medianUs1), median(&Figures::p99Us1),
                    median(&Figures::medianUs64), median(&Figures::p99Us64),
                    median(&Figures::roundTripCpuUs), median(&Figures::idleCpuMsPerS),
                    median(&Figures::smallWindowMBs), median(&Figures::windowedMBs), duplex,
                    median(&Figures::toNetworkMBs), median(&Figures::fromNetworkMBs),
                    median(&Figures::cpuMsPerMB), median(&Figures::allCpuMsPerMB),
                    median(&Figures::peakRssKb));
    }
    std::printf("\nmedians of the turns' ratios:\n");
    for (const auto& [a, b] : comparisons) {
        // The median over the turns where both came through, ratio by ratio.
        Figures medians;
        for (const Ratio& ratio : Ratios) {
            std::vector<double> values;
            for (int t = 0; t < turns; ++t) {
                const auto& x = results[a][static_cast<std::size_t>(t)];
                const auto& y = results[b][static_cast<std::size_t>(t)];
                if (x && y && (*x).*ratio.field >= 0 && (*y).*ratio.field > 0) {
                    values.push_back((*x).*ratio.field / (*y).*ratio.field);
                }
            }
            medians.*ratio.field = values.empty() ? -1 : Median(values);
        }
        Figures ones;
        for (const Ratio& ratio : Ratios) {
            ones.*ratio.field = 1;
        }
        std::printf("  %s / %s: %s\n", bridges[a].c_str(), bridges[b].c_str(),
                    RatioLine(medians, ones).c_str());
    }
    return failures == 0 ? 0 : 1;
}
