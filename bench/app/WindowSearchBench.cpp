// The window's search (offscreen): how long the 搜索 command takes from its start to the
// filled list, against 1000 emulated devices and against an address where nothing
// answers, and the longest time the window's thread went without handling an event
// meanwhile (a 1 ms timer ticks on it; a window that answers input ticks throughout).
// The searches take turns, so a busy machine slows both alike.
//
//   bench_window_search [--rounds 10]
#include "app/CMainFrame.h"
#include "app/CPELRINApp.h"
#include "app/CPELRINView.h"
#include "controls/ListCtrl.h"
#include "core/CommandLine.h"
#include "devices/DeviceRecords.h"
#include "resources/ResourceIds.h"
#include "resources/ui/Fonts.h"
#include "tests/support/ConvsimProcess.h"
#include "tests/support/HeldPort.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Round
{
    double searchMs;
    double listedMs; // until the list held every row it ends with
    double longestStallMs;
    int rows;
};

// One search through the window's command, with a timer ticking on the window's thread.
Round SearchOnce(CMainFrame& frame)
{
    std::vector<Clock::time_point> ticks;
    std::vector<int> rows;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ticks.push_back(Clock::now());
        rows.push_back(frame.View()->List()->GetItemCount());
    });
    ticker.start();
    const auto start = Clock::now();
    frame.OnCmdMsg(res::ID_SEARCH);
    const auto end = Clock::now();
    ticker.stop();
    const int listed = frame.View()->List()->GetItemCount();
    Clock::time_point listedAt = end;
    for (std::size_t i = ticks.size(); i > 0 && rows[i - 1] == listed; --i) {
        listedAt = ticks[i - 1];
    }

    double longest = 0;
    Clock::time_point previous = start;
    for (const Clock::time_point tick : ticks) {
        longest = std::max(longest, MsBetween(previous, tick));
        previous = tick;
    }
    longest = std::max(longest, MsBetween(previous, end));
    return {MsBetween(start, end), MsBetween(start, listedAt), longest, listed};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void Report(const char* label, const std::vector<Round>& rounds, int expectedRows)
{
    std::vector<double> times, listed, stalls;
    int complete = 0;
    for (const Round& round : rounds) {
        times.push_back(round.searchMs);
        listed.push_back(round.listedMs);
        stalls.push_back(round.longestStallMs);
        complete += round.rows == expectedRows ? 1 : 0;
    }
    std::printf("%-32s %d of %zu searches listed %d rows; search median %.1f ms, max %.1f ms; "
                "rows listed after median %.1f ms; longest stall median %.1f ms, max %.1f ms "
                "(goal: below 100 ms)\n",
                label, complete, rounds.size(), expectedRows, Median(times),
                *std::max_element(times.begin(), times.end()), Median(listed), Median(stalls),
                *std::max_element(stalls.begin(), stalls.end()));
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 10;
    static const option Long[] = {{"rounds", required_argument, nullptr, 'r'}};
    std::vector<std::string> operands;
    std::string error;
    const auto outcome = cmdline::Parse(
        argc, argv, Long,
        [&](int, const char* value, std::string* error) {
            rounds = std::atoi(value);
            if (rounds < 1 || rounds > 1000) {
                *error = std::string("out of range: ") + value;
                return false;
            }
            return true;
        },
        operands, &error);
    if (outcome != cmdline::Outcome::Run || !operands.empty()) {
        return cmdline::Answer(operands.empty() ? outcome : cmdline::Outcome::Error,
                               "bench_window_search", "Usage: bench_window_search [--rounds 10]",
                               operands.empty() ? error : "unexpected " + operands.front());
    }
    // The window's settings are read from a folder of the benchmark's own.
    TempDir config;
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    setenv("PELRIN_DISCOVERY_ADDRS", "127.255.255.255", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    res::InstallFontSubstitutes();

    TempDir dir;
    HeldUdpPort silent;
    ConvsimProcess sim;
    if (chdir(dir.Path().c_str()) != 0 || silent.Port() <= 0 || !sim.Start(1000)) {
        std::fprintf(stderr, "bench_window_search: convsim did not start\n");
        return 1;
    }
    const std::string devicesPort = std::to_string(sim.Port());
    const std::string silentPort = std::to_string(silent.Port());
    CPELRINApp app;
    if (!app.InitInstance()) {
        std::fprintf(stderr, "bench_window_search: the window did not start\n");
        return 1;
    }
    std::vector<Round> devices, silence;
    for (int r = 0; r < rounds; ++r) {
        setenv("PELRIN_DEVICE_PORT", devicesPort.c_str(), 1);
        devices.push_back(SearchOnce(*app.MainFrame()));
        setenv("PELRIN_DEVICE_PORT", silentPort.c_str(), 1);
        silence.push_back(SearchOnce(*app.MainFrame()));
    }
    Report("window search of 1000 devices:", devices, DeviceTableCapacity);
    Report("window search of silence:", silence, 0);
    return 0;
}
