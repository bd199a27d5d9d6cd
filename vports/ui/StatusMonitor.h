#pragma once

#include "vports/ui/DaemonWatch.h"

#include <QCoreApplication>
#include <string>

class BridgeLinks;
class PortHost;

// The bridge status monitor: on every tick of the view's timer 1, each started port's
// bridge is tested, and a port whose bridge has gone is shown as not started; its link
// tells the port log why it went. A port whose bridge runs elsewhere (the bridge service)
// shows as started too: when the list's state column no longer says what is, it is
// filled again. It also keeps the pair daemon watched (DaemonWatch) and looks again at
// once when it had to be restarted.
class StatusMonitor
{
    Q_DECLARE_TR_FUNCTIONS(StatusMonitor)

public:
    StatusMonitor(PortHost& host, BridgeLinks& links)
        : m_host(host), m_links(links), m_daemon(host, [this] {
              if (!m_failureBoxOpen) {
                  Refresh(true);
              }
          })
    {}

    void OnTick();

private:
    // Tests the bridges and brings the list up to date; afresh fills it again anyway.
    void Refresh(bool afresh);

    PortHost& m_host;
    BridgeLinks& m_links;
    DaemonWatch m_daemon;
    // While the failure box is open the timer keeps firing; those ticks are skipped, so
    // boxes never pile up.
    bool m_failureBoxOpen = false;
};

// The monitor reads the processes from this directory, /proc unless a test points it
// at one that cannot be read.
void SetMonitorProcessDirectory(std::string directory);
