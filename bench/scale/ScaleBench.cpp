// Many ports at once, each bridged to a TCP echo on 127.0.0.1, side by side in one run:
// ours (one vspbusd with N pairs and a com2tcp on each CONn, on the direct path and with
// --no-direct, where the daemon relays every pair), a socat pty pair and a
// socat bridge per port, one socat PTY<->TCP process per port, and the floor of any
// pty-based port (one pty and a relay of the pty master to TCP, bench_floor_relay).
//
// For each N and each kind: one port's 1-byte round trip while the others are idle, the
// same while --busy other ports stream (at most --window bytes each on the way), what
// those carry together, the CPU of all relay processes per MB carried and of the pair
// layer (vspbusd, or the socat pairs) in per cent of one core. With N = 1 the one port
// streams alone instead: the full path application -> port -> bridge -> TCP echo.
//
//   bench_scale [--pairs 1,50,200] [--busy 50] [--seconds 3] [--samples 2000]
//               [--window 16384] [--rounds 1]
#include "core/CommandLine.h"
#include "tests/support/LoopbackEcho.h"
#include "tests/support/PortTraffic.h"
#include "tests/support/ProcessCpu.h"
#include "tests/support/RelaySet.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int EchoThreads = 4;
constexpr int WarmUpRoundTrips = 50;

struct Options
{
    std::vector<int> pairs{1, 50, 200};
    int busy = 50;
    double seconds = 3;
    int samples = 2000;
    // socat's pair and bridge stall at 32 KiB on the way: each blocks writing to the
    // pty between them while the other does the same in the other direction.
    std::size_t window = 16 * 1024;
    int rounds = 1;
};

struct Figures
{
    double idleMedianUs = 0, idleP99Us = 0;
    int busyPorts = 0;
    double busyMedianUs = 0, busyP99Us = 0;
    double megabytesPerSecond = 0; // the busy ports together, or the one port alone
    double cpuMsPerMegabyte = 0;   // all relay processes
    double pairCpuPercent = 0;     // the pair layer, of one core
    const char* outcome = "not started";
    bool ok = false;
};

bool ParseOptions(int argc, char** argv, Options& options, int& exitCode)
{
    static const option Long[] = {
        {"pairs", required_argument, nullptr, 'p'},   {"busy", required_argument, nullptr, 'b'},
        {"seconds", required_argument, nullptr, 's'}, {"samples", required_argument, nullptr, 'n'},
        {"window", required_argument, nullptr, 'w'},  {"rounds", required_argument, nullptr, 'r'},
    };
    const auto positive = [](const char* value, std::string* error) {
        char* end = nullptr;
        const double v = std::strtod(value, &end);
        if (*value == '\0' || *end != '\0' || !(v > 0) || v > 1e9) {
            *error = std::string("not a positive number: ") + value;
            return 0.0;
        }
        return v;
    };
    std::vector<std::string> operands;
    std::string error;
    const auto outcome = cmdline::Parse(
        argc, argv, Long,
        [&](int key, const char* value, std::string* error) {
            if (key == 'p') {
                options.pairs.clear();
                std::istringstream list(value);
                for (std::string item; std::getline(list, item, ',');) {
                    const double n = positive(item.c_str(), error);
                    if (n < 1 || n > 256) {
                        *error = "pairs lie between 1 and 256: " + item;
                        return false;
                    }
                    options.pairs.push_back(static_cast<int>(n));
                }
                return !options.pairs.empty();
            }
            const double v = positive(value, error);
            if (v <= 0) {
                return false;
            }
            if (key == 'b') {
                options.busy = static_cast<int>(v);
            } else if (key == 's') {
                options.seconds = v;
            } else if (key == 'n') {
                options.samples = static_cast<int>(v);
            } else if (key == 'w') {
                options.window = static_cast<std::size_t>(v);
            } else {
                options.rounds = static_cast<int>(v);
            }
            return true;
        },
        operands, &error);
    if (outcome == cmdline::Outcome::Run && !operands.empty()) {
        error = "unexpected " + operands.front();
    }
    if (outcome != cmdline::Outcome::Run || !error.empty()) {
        exitCode = cmdline::Answer(error.empty() ? outcome : cmdline::Outcome::Error, "bench_scale",
                                   "Usage: bench_scale [--pairs 1,50,200] [--busy 50] "
                                   "[--seconds 3] [--samples 2000] [--window 16384] [--rounds 1]",
                                   error);
        return false;
    }
    return true;
}

Figures Measure(RelayKind kind, int pairs, const Options& options)
{
    Figures f;
    LoopbackEcho echo(EchoThreads);
    RelaySet relays;
    std::string error;
    if (echo.Port() == 0 || !relays.Start(kind, pairs, echo, &error)) {
        std::fprintf(stderr, "%s, %d pairs: %s\n", RelayName(kind), pairs, error.c_str());
        return f;
    }
    const int measured = relays.Applications().front();
    (void)RoundTrips(measured, WarmUpRoundTrips);
    const auto idle = RoundTrips(measured, options.samples);
    f.idleMedianUs = Median(idle);
    f.idleP99Us = P99(idle);

    // With one pair the port streams alone; with more, others stream while it round-trips.
    std::vector<int> streaming;
    if (pairs == 1) {
        streaming.push_back(measured);
    } else {
        f.busyPorts = std::min(options.busy, pairs - 1);
        streaming.assign(relays.Applications().begin() + 1,
                         relays.Applications().begin() + 1 + f.busyPorts);
    }
    const auto duration =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
    std::vector<double> busy;
    double cpuMs = 0, pairCpuMs = 0, seconds = 0;
    const double cpuBefore = CpuMs(relays.Relays());
    const double pairCpuBefore = CpuMs(relays.PairRelays());
    const auto start = Clock::now();
    const StreamResult stream = Stream(streaming, options.window, [&] {
        if (pairs == 1) {
            std::this_thread::sleep_for(duration);
        } else {
            busy = RoundTrips(measured, INT_MAX, start + duration);
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        cpuMs = CpuMs(relays.Relays()) - cpuBefore;
        pairCpuMs = CpuMs(relays.PairRelays()) - pairCpuBefore;
    });
    f.busyMedianUs = Median(busy);
    f.busyP99Us = P99(busy);
    const double megabytes = static_cast<double>(stream.bytes) / 1e6;
    f.megabytesPerSecond = megabytes / seconds;
    f.cpuMsPerMegabyte = cpuMs / std::max(megabytes, 1e-9);
    f.pairCpuPercent = pairCpuMs / (10.0 * seconds);
    f.ok = !idle.empty() && (pairs == 1 || !busy.empty()) && stream.intact && stream.drained;
    f.outcome = f.ok                                          ? "all right"
                : idle.empty() || (pairs > 1 && busy.empty()) ? "ROUND TRIP FAILED"
                : !stream.intact                              ? "WRONG BYTES"
                                                              : "STALLED";
    return f;
}

// Each figure the median of its rounds, so a busy machine shifts all kinds alike.
Figures MedianOf(const std::vector<Figures>& rounds)
{
    Figures m = rounds.front();
    const auto median = [&](double Figures::*field) {
        std::vector<double> values;
        for (const auto& r : rounds) {
            values.push_back(r.*field);
        }
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    for (double Figures::*field :
         {&Figures::idleMedianUs, &Figures::idleP99Us, &Figures::busyMedianUs, &Figures::busyP99Us,
          &Figures::megabytesPerSecond, &Figures::cpuMsPerMegabyte, &Figures::pairCpuPercent}) {
        m.*field = median(field);
    }
    for (const auto& r : rounds) {
        if (!r.ok) {
            m.ok = false;
            m.outcome = r.outcome;
        }
    }
    return m;
}

double Ratio(double ours, double theirs)
{
    return theirs > 0 ? ours / theirs : 0;
}

void PrintTable(const std::map<std::pair<int, RelayKind>, Figures>& results, const Options& options)
{
    std::printf("%5s  %-18s %9s %9s %5s %9s %9s %10s %9s %9s  %s\n", "pairs", "relay", "idle med",
                "idle p99", "busy", "busy med", "busy p99", "traffic", "CPU", "pair CPU", "bytes");
    std::printf("%5s  %-18s %9s %9s %5s %9s %9s %10s %9s %9s\n", "", "", "us", "us", "ports", "us",
                "us", "MB/s", "ms/MB", "% core");
    for (const int pairs : options.pairs) {
        for (const RelayKind kind : AllRelayKinds) {
            const Figures& f = results.at({pairs, kind});
            std::printf("%5d  %-18s %9.1f %9.1f %5d %9.1f %9.1f %10.1f %9.2f %9.1f  %s\n", pairs,
                        RelayName(kind), f.idleMedianUs, f.idleP99Us, f.busyPorts, f.busyMedianUs,
                        f.busyP99Us, f.megabytesPerSecond, f.cpuMsPerMegabyte, f.pairCpuPercent,
                        f.outcome);
        }
    }
}

void PrintRatios(const std::map<std::pair<int, RelayKind>, Figures>& results,
                 const Options& options)
{
    const auto at = [&](int pairs, RelayKind kind) -> const Figures& {
        return results.at({pairs, kind});
    };
    const int fewest = options.pairs.front();
    const bool onePair =
        std::find(options.pairs.begin(), options.pairs.end(), 1) != options.pairs.end();
    for (const RelayKind kind : {RelayKind::Ours, RelayKind::OursRelayed}) {
        std::printf("\nratios (%s / other):\n", RelayName(kind));
        for (const int pairs : options.pairs) {
            if (pairs != fewest) {
                std::printf("  idle round trip at %d pairs / at %d: median %.2f, p99 %.2f\n", pairs,
                            fewest,
                            Ratio(at(pairs, kind).idleMedianUs, at(fewest, kind).idleMedianUs),
                            Ratio(at(pairs, kind).idleP99Us, at(fewest, kind).idleP99Us));
            }
        }
        for (const int pairs : options.pairs) {
            const Figures& ours = at(pairs, kind);
            for (const RelayKind other : {RelayKind::SocatPair, RelayKind::SocatDirect}) {
                const Figures& theirs = at(pairs, other);
                if (pairs == 1) {
                    continue;
                }
                std::printf("  %d pairs, %d busy, vs %s: traffic %.2f, busy p99 %.2f, busy "
                            "median %.2f, CPU/MB %.2f\n",
                            pairs, ours.busyPorts, RelayName(other),
                            Ratio(ours.megabytesPerSecond, theirs.megabytesPerSecond),
                            Ratio(ours.busyP99Us, theirs.busyP99Us),
                            Ratio(ours.busyMedianUs, theirs.busyMedianUs),
                            Ratio(ours.cpuMsPerMegabyte, theirs.cpuMsPerMegabyte));
            }
        }
        if (!onePair) {
            continue;
        }
        const Figures& ours = at(1, kind);
        for (const RelayKind other :
             {RelayKind::SocatDirect, RelayKind::Floor, RelayKind::SocatPair}) {
            const Figures& theirs = at(1, other);
            std::printf("  full path, 1 pair, vs %s: 1-byte round trip %.2f (p99 %.2f), "
                        "windowed throughput %.2f, CPU/MB %.2f\n",
                        RelayName(other), Ratio(ours.idleMedianUs, theirs.idleMedianUs),
                        Ratio(ours.idleP99Us, theirs.idleP99Us),
                        Ratio(ours.megabytesPerSecond, theirs.megabytesPerSecond),
                        Ratio(ours.cpuMsPerMegabyte, theirs.cpuMsPerMegabyte));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    int exitCode = 0;
    if (!ParseOptions(argc, argv, options, exitCode)) {
        return exitCode;
    }
    // A peer that has gone shows as a failed write, not as the end of the benchmark.
    std::signal(SIGPIPE, SIG_IGN);
    // Hundreds of ports, each with its application end, echo socket and helper pipe.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    std::printf("each port bridged to a TCP echo on 127.0.0.1; %d round trips idle, %.1f s of "
                "traffic (%zu bytes in flight per port), %d round(s); MB = 10^6 bytes\n",
                options.samples, options.seconds, options.window, options.rounds);
    std::printf("with 1 pair the traffic is the one port alone; with more, %d other ports "
                "stream while the first one round-trips\n\n",
                options.busy);
    std::fflush(stdout);
    std::map<std::pair<int, RelayKind>, std::vector<Figures>> rounds;
    for (int round = 0; round < options.rounds; ++round) {
        for (const int pairs : options.pairs) {
            for (const RelayKind kind : AllRelayKinds) {
                rounds[{pairs, kind}].push_back(Measure(kind, pairs, options));
            }
        }
    }
    std::map<std::pair<int, RelayKind>, Figures> results;
    // A socat that stalls is socat's figure; ours or the floor failing is the run's.
    bool ok = true;
    for (const auto& [key, figures] : rounds) {
        results[key] = MedianOf(figures);
        const bool socat =
            key.second == RelayKind::SocatPair || key.second == RelayKind::SocatDirect;
        ok = ok && (results[key].ok || socat);
    }
    PrintTable(results, options);
    PrintRatios(results, options);
    return ok ? 0 : 1;
}
