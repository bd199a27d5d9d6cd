#pragma once

#include <QCoreApplication>
#include <string>

class BridgeLinks;
class PortHost;

// The bridge status monitor: on every tick of the view's timer 1, each started port's
// bridge is tested, and a port whose bridge has gone is shown as not started; its link
// tells the port log why it went. A port whose bridge runs elsewhere (the bridge service)
// shows as started too: when the list's state column no longer says what is, it is
// filled again.
class StatusMonitor
{
    Q_DECLARE_TR_FUNCTIONS(StatusMonitor)

public:
    StatusMonitor(PortHost& host, BridgeLinks& links) : m_host(host), m_links(links) {}

    void OnTick();

private:
    PortHost& m_host;
    BridgeLinks& m_links;
    // While the failure box is open the timer keeps firing; those ticks are skipped, so
    // boxes never pile up.
    bool m_failureBoxOpen = false;
};

// The monitor reads the processes from this directory, /proc unless a test points it
// at one that cannot be read.
void SetMonitorProcessDirectory(std::string directory);
