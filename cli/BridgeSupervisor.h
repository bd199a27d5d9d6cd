#pragma once

#include "cli/MetricsEndpoint.h"
#include "core/PollLoop.h"
#include "core/UniqueFd.h"
#include "vports/BridgeFigures.h"
#include "vports/ReportReader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Runs the bridges of some ports in the foreground, as the bridge service does. A bridge
// that ends is started again after a pause of 1 s, doubling with every end up to 30 s, and
// back to 1 s once a bridge has run for a minute. SIGTERM, SIGINT or SIGHUP end them all.
// What each bridge reports goes to standard output, one line per event behind its port's
// name; the byte counters only at the bridge's end. Each port's figures (its link and totals
// over every run) are left beside its bridge lock for `pelrinctl ports`, at most once a
// second, and may be served to a monitoring system over HTTP.
class BridgeSupervisor
{
public:
    BridgeSupervisor() = default;
    ~BridgeSupervisor();
    BridgeSupervisor(const BridgeSupervisor&) = delete;
    BridgeSupervisor& operator=(const BridgeSupervisor&) = delete;

    void Add(std::string port, std::vector<std::string> argv);
    // Serves the bridges' figures at http://ADDRESS/metrics while they run.
    void ServeMetrics(const MetricsAddress& address) { m_metricsAddress = address; }

    // Starts every bridge and keeps them running until a signal comes; then ends them
    // and returns true. False when the loop itself could not run (*error says why).
    [[nodiscard]] bool Run(std::string* error);

private:
    struct Bridge
    {
        std::string port;
        std::vector<std::string> argv;
        int process = -1; // pidfd while it runs
        pid_t pid = 0;
        std::optional<ReportReader> reports;
        std::int64_t startedMs = 0;
        int delayMs = 0;      // the pause before the next start
        std::string counters; // the last counters it reported
        BridgeFigures figures;
        bool publishPending = false; // figures changed since they were last left
    };

    void Start(Bridge& bridge);
    void TakeReports(Bridge& bridge);
    void Ended(Bridge& bridge);
    void StartLater(Bridge& bridge, const std::string& why);
    void StopAll();
    void FiguresChanged(Bridge& bridge);
    void Publish(Bridge& bridge);
    std::string MetricsText() const;

    PollLoop m_loop;
    UniqueFd m_signals;
    std::vector<std::unique_ptr<Bridge>> m_bridges;
    std::optional<MetricsAddress> m_metricsAddress;
    std::unique_ptr<MetricsEndpoint> m_metrics;
    std::int64_t m_publishedMs = 0;
    bool m_publishTimer = false;
};
