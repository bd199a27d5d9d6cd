#include "vports/ui/DaemonWatch.h"

#include "core/MonotonicClock.h"
#include "core/PidFd.h"
#include "uicommon/LogChannel.h"
#include "vports/PortTable.h"
#include "vports/VirtualPairDriver.h"
#include "vports/ui/PortHost.h"

#include <QSocketNotifier>
#include <algorithm>
#include <unistd.h>

DaemonWatch::DaemonWatch(PortHost& host, std::function<void()> restarted)
    : m_host(host), m_restarted(std::move(restarted))
{}

DaemonWatch::~DaemonWatch()
{
    Stop();
}

void DaemonWatch::Ensure()
{
    if (m_pidfd >= 0 || !g_portTable.Head() || MonotonicMs() < m_nextTryMs) {
        return;
    }
    std::string error;
    if (!Watch(&error)) {
        Failed(error);
    }
}

void DaemonWatch::Failed(const std::string& error)
{
    // A start that fails may take the library's whole wait, in the window's thread: the
    // next try comes later each time, up to a minute apart.
    m_retryMs = std::min(m_retryMs * 2, MaxRetryMs);
    m_nextTryMs = MonotonicMs() + m_retryMs;
    if (!m_failureLogged) {
        m_failureLogged = true;
        m_host.PortLog().Append(
            tr("虚拟串口驱动无法启动：%1\r\n").arg(QString::fromStdString(error)));
    }
}

bool DaemonWatch::Watch(std::string* error)
{
    pid_t pid = 0;
    if (!VirtualBusDaemon(pid, error)) {
        return false;
    }
    m_pidfd = pidfd::Open(pid);
    // Asked again with the pidfd in hand: a daemon that ended in between, its pid taken
    // by another process, would otherwise be watched in its place.
    pid_t again = 0;
    if (m_pidfd < 0 || !VirtualBusDaemon(again, error) || again != pid) {
        Stop();
        if (error->empty()) {
            *error = "the daemon changed while it was looked for";
        }
        return false;
    }
    m_failureLogged = false;
    m_retryMs = FirstRetryMs / 2;
    m_notifier = std::make_unique<QSocketNotifier>(m_pidfd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { OnEnded(); });
    return true;
}

void DaemonWatch::OnEnded()
{
    Stop();
    m_host.PortLog().Append(tr("虚拟串口驱动意外退出，正在重新启动\r\n"));
    std::string error;
    if (!Watch(&error)) {
        Failed(error); // the status timer tries again
        return;
    }
    m_host.PortLog().Append(tr("虚拟串口驱动已重新启动\r\n"));
    m_restarted();
}

void DaemonWatch::Stop()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier.reset();
    }
    // Only let go: the daemon is nobody's child here, or a test's, never ours to reap.
    if (m_pidfd >= 0) {
        close(m_pidfd);
        m_pidfd = -1;
    }
}
