// One tick of the bridge status monitor over N started ports. The bridges are real
// processes named com2tcp (a copy of sleep under that name: the tick only looks at the
// process, not at what it bridges), so the tick does its full work: a pidfd poll and a
// read of /proc/<pid>/comm per started port, and nothing per other process.
// And the tick's look at N ports not started here, every other one bridged elsewhere (its
// device lock held): an open and an F_OFD_GETLK per port.
#include "core/PidFd.h"
#include "protocols/locks/BridgeLock.h"
#include "vports/BridgeMonitor.h"
#include "vports/BridgeOwner.h"
#include "vports/PortTable.h"
#include "vports/ProgramSpawn.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class StartedPorts
{
public:
    explicit StartedPorts(int count)
    {
        char pattern[] = "/tmp/pelrin-bench-XXXXXX";
        m_dir = mkdtemp(pattern) ? pattern : "";
        const std::string program = m_dir + "/com2tcp";
        std::filesystem::copy_file("/bin/sleep", program);
        for (int i = 0; i < count; ++i) {
            auto entry = std::make_unique<VirtualPortEntry>();
            SpawnedProcess process;
            if (!SpawnProgram(program, {"com2tcp", "600"}, SpawnLifetime::EndsWithParent,
                              process)) {
                m_ok = false;
                break;
            }
            entry->process = process.pidfd;
            entry->processId = process.pid;
            entry->running = 1;
            m_table.InsertPortEntry(std::move(entry));
        }
    }

    ~StartedPorts()
    {
        for (VirtualPortEntry* e = m_table.Head(); e; e = e->next) {
            pidfd::End(e->process, std::chrono::milliseconds(1000));
        }
        std::filesystem::remove_all(m_dir);
    }

    bool Ok() const { return m_ok; }
    PortTable& Table() { return m_table; }

private:
    std::string m_dir;
    PortTable m_table;
    bool m_ok = true;
};

void BM_MonitorTick(benchmark::State& state)
{
    StartedPorts ports(static_cast<int>(state.range(0)));
    if (!ports.Ok()) {
        state.SkipWithError("cannot start the bridge stand-ins");
        return;
    }
    for (auto _ : state) {
        const BridgeCheck check = CheckStartedBridges(ports.Table());
        if (check.ended != 0) {
            state.SkipWithError("a bridge was taken for ended");
            return;
        }
        benchmark::DoNotOptimize(check);
    }
    state.counters["ports"] = static_cast<double>(state.range(0));
    state.counters["per_port"] =
        benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BridgedElsewhereLook(benchmark::State& state)
{
    char pattern[] = "/tmp/pelrin-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern) ? pattern : "";
    setenv("VCOM_DIR", dir.c_str(), 1);
    PortTable table;
    std::vector<BridgeLock> held(static_cast<std::size_t>(state.range(0)));
    for (int i = 0; i < state.range(0); ++i) {
        auto entry = std::make_unique<VirtualPortEntry>();
        std::snprintf(entry->portName, sizeof entry->portName, "COM%d", i + 1);
        std::string error;
        if (i % 2 == 0 && !held[static_cast<std::size_t>(i)].Take(
                              dir + "/.bridges/CON" + std::to_string(i + 1) + ".lock",
                              {getpid(), {}}, nullptr, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        table.InsertPortEntry(std::move(entry));
    }
    for (auto _ : state) {
        int shown = 0;
        for (const VirtualPortEntry* e = table.Head(); e; e = e->next) {
            shown += PortShownStarted(*e) ? 1 : 0;
        }
        if (shown != (state.range(0) + 1) / 2) {
            state.SkipWithError("a lock was misread");
            return;
        }
    }
    state.counters["ports"] = static_cast<double>(state.range(0));
    state.counters["per_port"] =
        benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    held.clear();
    std::filesystem::remove_all(dir);
}

} // namespace

BENCHMARK(BM_MonitorTick)->Arg(1)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BridgedElsewhereLook)->Arg(200)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
