#include "cli/BridgeSupervisor.h"

#include "cli/BridgeMetrics.h"
#include "core/ErrorText.h"
#include "core/MonotonicClock.h"
#include "core/PidFd.h"
#include "vports/BridgeProcess.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

constexpr int FirstDelayMs = 1000;
constexpr int LongestDelayMs = 30000;
// A bridge that ran this long was well; its next end starts the pauses afresh.
constexpr std::int64_t SteadyRunMs = 60000;
// com2tcp ends at once on SIGTERM; this only bounds one that does not.
constexpr std::chrono::milliseconds StopGrace{2000};
// The figures files are rewritten at most this often.
constexpr std::int64_t PublishPeriodMs = 1000;

void Say(const std::string& port, const std::string& text)
{
    std::printf("%s: %s\n", port.c_str(), text.c_str());
    std::fflush(stdout);
}

std::string FieldsText(const ReportLine& line)
{
    std::string text;
    for (const auto& [key, value] : line.fields) {
        text += (text.empty() ? "" : " ") + key + "=" + value;
    }
    return text;
}

// A report line as it goes out; the counters are kept for the bridge's end.
void Told(std::string& counters, const std::string& port, const ReportLine& line)
{
    if (line.event == "counters") {
        counters = FieldsText(line);
    } else {
        Say(port, line.event + (line.fields.empty() ? "" : " " + FieldsText(line)));
    }
}

std::string HowItEnded(const siginfo_t& info)
{
    if (info.si_pid == 0) {
        return "ended";
    }
    if (info.si_code == CLD_EXITED) {
        return "exited with status " + std::to_string(info.si_status);
    }
    return "was killed by signal " + std::to_string(info.si_status);
}

std::string Seconds(int ms)
{
    return std::to_string(ms / 1000) + " s";
}

} // namespace

BridgeSupervisor::~BridgeSupervisor()
{
    StopAll();
}

void BridgeSupervisor::Add(std::string port, std::vector<std::string> argv)
{
    auto bridge = std::make_unique<Bridge>();
    bridge->port = std::move(port);
    bridge->argv = std::move(argv);
    bridge->delayMs = FirstDelayMs;
    m_bridges.push_back(std::move(bridge));
}

bool BridgeSupervisor::Run(std::string* error)
{
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&ending, signal);
    }
    // Blocked before the first bridge starts, so none of them goes unseen; the bridges
    // themselves start with an empty mask.
    // SIGPIPE blocked too: a journal or pipe that goes away leaves its writes failing
    // instead of ending every bridge with the supervisor.
    sigset_t blocked = ending;
    sigaddset(&blocked, SIGPIPE);
    if (sigprocmask(SIG_BLOCK, &blocked, nullptr) != 0) {
        return FailErrno(error, "sigprocmask");
    }
    m_signals.Reset(signalfd(-1, &ending, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!m_signals.Valid()) {
        return FailErrno(error, "signalfd");
    }
    m_loop.Watch(m_signals.Get(), POLLIN, [this](short) { m_loop.Stop(); });
    if (m_metricsAddress) {
        m_metrics = std::make_unique<MetricsEndpoint>(m_loop, [this] { return MetricsText(); });
        if (!m_metrics->Listen(*m_metricsAddress, error)) {
            return false;
        }
        std::printf("metrics: serving http://%s/metrics\n", m_metrics->Bound().c_str());
        std::fflush(stdout);
    }
    for (const auto& bridge : m_bridges) {
        Start(*bridge);
    }
    const bool ran = m_loop.Run(error);
    StopAll();
    return ran;
}

void BridgeSupervisor::Start(Bridge& bridge)
{
    int reports = -1;
    std::string error;
    if (!LaunchBridge(bridge.argv, bridge.process, bridge.pid, reports, &error)) {
        StartLater(bridge, "cannot start the bridge: " + error);
        return;
    }
    bridge.startedMs = MonotonicMs();
    bridge.counters.clear();
    bridge.figures.Started(bridge.pid, std::time(nullptr));
    FiguresChanged(bridge);
    bridge.reports.emplace(reports);
    Say(bridge.port, "bridge started, process " + std::to_string(bridge.pid));
    m_loop.Watch(bridge.reports->Fd(), POLLIN, [this, &bridge](short) { TakeReports(bridge); });
    m_loop.Watch(bridge.process, POLLIN, [this, &bridge](short) { Ended(bridge); });
}

void BridgeSupervisor::TakeReports(Bridge& bridge)
{
    const int fd = bridge.reports->Fd();
    const bool open = bridge.reports->ReadAvailable([&bridge](const ReportLine& line) {
        bridge.figures.Apply(line, std::time(nullptr), MonotonicMs());
        Told(bridge.counters, bridge.port, line);
    });
    FiguresChanged(bridge);
    if (!open) {
        m_loop.Unwatch(fd);
    }
}

void BridgeSupervisor::Ended(Bridge& bridge)
{
    m_loop.Unwatch(bridge.process);
    // It has gone, so its pipe holds all it said, up to the end of the stream.
    while (bridge.reports->Open()) {
        TakeReports(bridge);
    }
    bridge.reports.reset();
    bridge.figures.Ended(std::time(nullptr));
    FiguresChanged(bridge);
    siginfo_t info{};
    pidfd::Release(bridge.process, &info);
    if (MonotonicMs() - bridge.startedMs >= SteadyRunMs) {
        bridge.delayMs = FirstDelayMs;
    }
    std::string why = "bridge " + HowItEnded(info);
    if (!bridge.counters.empty()) {
        why += " (" + bridge.counters + ")";
    }
    StartLater(bridge, why);
}

void BridgeSupervisor::StartLater(Bridge& bridge, const std::string& why)
{
    Say(bridge.port, why + "; starting it again in " + Seconds(bridge.delayMs));
    m_loop.After(bridge.delayMs, [this, &bridge] { Start(bridge); });
    bridge.delayMs = std::min(bridge.delayMs * 2, LongestDelayMs);
}

void BridgeSupervisor::FiguresChanged(Bridge& bridge)
{
    bridge.publishPending = true;
    const std::int64_t waitMs = m_publishedMs + PublishPeriodMs - MonotonicMs();
    if (waitMs <= 0) {
        Publish(bridge);
        m_publishedMs = MonotonicMs();
    } else if (!m_publishTimer) {
        m_publishTimer = true;
        m_loop.After(static_cast<int>(waitMs), [this] {
            m_publishTimer = false;
            m_publishedMs = MonotonicMs();
            for (const auto& each : m_bridges) {
                if (each->publishPending) {
                    Publish(*each);
                }
            }
        });
    }
}

void BridgeSupervisor::Publish(Bridge& bridge)
{
    bridge.publishPending = false;
    std::string error;
    // The figures are a view for `pelrinctl ports`; the bridge goes on without them.
    (void)PublishLinkFigures(bridge.port, bridge.figures.Figures(), &error);
}

std::string BridgeSupervisor::MetricsText() const
{
    std::vector<std::pair<std::string, LinkFigures>> ports;
    for (const auto& bridge : m_bridges) {
        ports.emplace_back(bridge->port, bridge->figures.Figures());
    }
    return BridgeMetricsText(ports);
}

void BridgeSupervisor::StopAll()
{
    // Every bridge is asked first, so they end side by side, then each is collected.
    for (const auto& bridge : m_bridges) {
        pidfd::SendSignal(bridge->process, SIGTERM);
    }
    const Deadline deadline(static_cast<int>(StopGrace.count()));
    for (const auto& bridge : m_bridges) {
        if (bridge->process >= 0) {
            pidfd::End(bridge->process, std::chrono::milliseconds(deadline.RemainingMs()));
            Say(bridge->port, "bridge stopped");
        }
        ForgetLinkFigures(bridge->port);
    }
}
