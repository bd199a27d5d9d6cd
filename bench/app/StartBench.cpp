// How long the window takes to start (offscreen) with an empty port table and with a
// full one: the application object built, VCom.inf loaded and checked against the pair
// daemon, the main frame shown and painted. Each start is the median of its rounds; the
// starts take turns, so a busy machine slows both alike.
//
//   bench_app_start [--ports 200] [--rounds 15]
#include "app/CPELRINApp.h"
#include "core/CommandLine.h"
#include "platform/vspd/vspdctl.h"
#include "resources/ui/Fonts.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPairBus.h"
#include "vports/PortTable.h"
#include "vports/VComFile.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string PortName(const char* prefix, int i)
{
    return prefix + std::to_string(3 + i);
}

// A VCom.inf of the given number of client ports, COM3 upwards.
bool WritePortTable(const std::string& path, int ports)
{
    PortTable table;
    for (int i = ports - 1; i >= 0; --i) {
        auto entry = std::make_unique<VirtualPortEntry>();
        std::strcpy(entry->portName, PortName("COM", i).c_str());
        std::strcpy(entry->localAddress, "127.0.0.1");
        std::strcpy(entry->localPortText, "NULL");
        std::strcpy(entry->remoteAddress, "127.0.0.1");
        const std::string port = std::to_string(20000 + i % 10000);
        std::memcpy(entry->remotePortText, port.c_str(), port.size() + 1);
        table.InsertPortEntry(std::move(entry));
    }
    return SavePortTable(table, path);
}

// One start in the data directory dir, in milliseconds; -1 when it failed or did not load
// every port.
double StartOnce(const std::string& dir, int ports)
{
    if (chdir(dir.c_str()) != 0) {
        return -1;
    }
    const auto start = Clock::now();
    auto* app = new CPELRINApp;
    const bool started = app->InitInstance();
    QCoreApplication::processEvents();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const bool whole = g_portTable.Count() == ports;
    delete app;
    g_portTable.Clear();
    QCoreApplication::processEvents();
    return started && whole ? ms : -1;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int ports = 200;
    int rounds = 15;
    static const option Long[] = {{"ports", required_argument, nullptr, 'p'},
                                  {"rounds", required_argument, nullptr, 'r'}};
    std::vector<std::string> operands;
    std::string error;
    const auto outcome = cmdline::Parse(
        argc, argv, Long,
        [&](int key, const char* value, std::string* error) {
            const int n = std::atoi(value);
            if (n < 1 || n > (key == 'p' ? 253 : 1000)) {
                *error = std::string("out of range: ") + value;
                return false;
            }
            (key == 'p' ? ports : rounds) = n;
            return true;
        },
        operands, &error);
    if (outcome != cmdline::Outcome::Run || !operands.empty()) {
        return cmdline::Answer(operands.empty() ? outcome : cmdline::Outcome::Error,
                               "bench_app_start",
                               "Usage: bench_app_start [--ports 200] [--rounds 15]",
                               operands.empty() ? error : "unexpected " + operands.front());
    }
    // The window's settings are read from a folder of the benchmark's own.
    TempDir config;
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    res::InstallFontSubstitutes();

    TestPairBus bus;
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    bus.RedirectDaemonStderr(devNull);
    if (!bus.StartWithPair(PortName("COM", 0), PortName("CON", 0), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    for (int i = 1; i < ports; ++i) {
        if (!CreatePair(PortName("COM", i).c_str(), PortName("CON", i).c_str())) {
            std::fprintf(stderr, "CreatePair: %s\n", VspdLastErrorMessage());
            return 1;
        }
    }
    TempDir empty, full;
    if (!WritePortTable(empty.File(PortTableFileName), 0) ||
        !WritePortTable(full.File(PortTableFileName), ports)) {
        std::fprintf(stderr, "cannot write VCom.inf\n");
        return 1;
    }
    // The first start of a process loads fonts and plugins; it is not counted.
    if (StartOnce(empty.Path(), 0) < 0) {
        std::fprintf(stderr, "the window did not start\n");
        return 1;
    }
    std::vector<double> emptyMs, fullMs;
    for (int round = 0; round < rounds; ++round) {
        emptyMs.push_back(StartOnce(empty.Path(), 0));
        fullMs.push_back(StartOnce(full.Path(), ports));
        if (emptyMs.back() < 0 || fullMs.back() < 0) {
            std::fprintf(stderr, "a start failed or did not load every port\n");
            return 1;
        }
    }
    std::printf("window start (offscreen), median of %d rounds\n", rounds);
    std::printf("%-24s %10s\n", "VCom.inf", "start ms");
    std::printf("%-24s %10.1f\n", "empty", Median(emptyMs));
    std::printf("%-24s %10.1f\n", (std::to_string(ports) + " ports").c_str(), Median(fullMs));
    std::printf("ratio %d ports / empty: %.2f\n", ports, Median(fullMs) / Median(emptyMs));
    close(devNull);
    return 0;
}
