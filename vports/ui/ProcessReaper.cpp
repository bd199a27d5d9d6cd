/*
 * Waits for a process through the event loop, by a notifier on its pidfd, and deletes itself after
 * the end.
 */
#include "vports/ui/ProcessReaper.h"

#include "core/PidFd.h"

#include <QSocketNotifier>

ProcessReaper::ProcessReaper(int pidfd, QObject* parent)
    : QObject(parent), m_pidfd(pidfd),
      m_notifier(new QSocketNotifier(pidfd, QSocketNotifier::Read, this))
{
    // A pidfd turns readable when its process ends.
    connect(m_notifier, &QSocketNotifier::activated, this, &ProcessReaper::OnEnded);
}

ProcessReaper::~ProcessReaper()
{
    m_notifier->setEnabled(false);
    pidfd::Release(m_pidfd);
}

void ProcessReaper::OnEnded()
{
    m_notifier->setEnabled(false);
    pidfd::Release(m_pidfd);
    // Deleting at once would destroy the notifier, a child of this object, while its signal is
    // still being delivered.
    deleteLater();
}
