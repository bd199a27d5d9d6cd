#pragma once

#include <QCoreApplication>
#include <cstdint>
#include <functional>
#include <memory>

class PortHost;
class QSocketNotifier;

// Watches the pair daemon while the window has ports: its end is seen at once (a pidfd
// of it turns readable, no polling), told in the port log, and the daemon is started
// again, its pairs coming back as they were (from its pty holder) or from its record;
// restarted then lets the window show each port as it is now.
class DaemonWatch
{
    Q_DECLARE_TR_FUNCTIONS(DaemonWatch)

public:
    DaemonWatch(PortHost& host, std::function<void()> restarted);
    ~DaemonWatch();
    DaemonWatch(const DaemonWatch&) = delete;
    DaemonWatch& operator=(const DaemonWatch&) = delete;

    // Watches the daemon when nothing is watched yet and the table has ports (a window
    // without ports needs no daemon and starts none).
    void Ensure();

private:
    // Learns the daemon's pid from the library (which starts a daemon when none runs)
    // and watches that process; false with *error when it cannot.
    [[nodiscard]] bool Watch(std::string* error);
    void OnEnded();
    void Failed(const std::string& error);
    void Stop();

    static constexpr std::int64_t FirstRetryMs = 1000;
    static constexpr std::int64_t MaxRetryMs = 60000;

    PortHost& m_host;
    std::function<void()> m_restarted;
    int m_pidfd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // A failure to start it is logged once, not at every try again.
    bool m_failureLogged = false;
    std::int64_t m_retryMs = FirstRetryMs / 2;
    std::int64_t m_nextTryMs = 0;
};
