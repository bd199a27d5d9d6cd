// One tick of the bridge status monitor over N started ports. The bridges are real
// processes named com2tcp (a copy of sleep under that name: the tick only looks at the
// process, not at what it bridges), so the tick does its full work: a pidfd poll and a
// read of /proc/<pid>/comm per started port, and nothing per other process.
#include "core/PidFd.h"
#include "vports/BridgeMonitor.h"
#include "vports/PortTable.h"
#include "vports/ProgramSpawn.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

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

} // namespace

BENCHMARK(BM_MonitorTick)->Arg(1)->Arg(200)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
