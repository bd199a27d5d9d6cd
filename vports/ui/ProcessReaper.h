#pragma once

#include <QObject>

class QSocketNotifier;

// Collects a program that runs on its own (the installer): nobody waits for it, and
// once it ends it is reaped and its pidfd released, so it never lingers as a zombie.
// If we go first, the pidfd is only closed and the program runs on.
class ProcessReaper : public QObject
{
    Q_OBJECT

public:
    // Takes over the pidfd.
    ProcessReaper(int pidfd, QObject* parent);
    ~ProcessReaper() override;

private:
    void OnEnded();

    int m_pidfd;
    QSocketNotifier* m_notifier;
};
