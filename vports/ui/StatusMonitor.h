#pragma once

#include <string>

class PortHost;

// The bridge status monitor: on every tick of the view's timer 1, each started port's
// bridge is tested, and a port whose bridge has gone is shown as not started.
class StatusMonitor
{
public:
    explicit StatusMonitor(PortHost& host) : m_host(host) {}

    void OnTick();

private:
    PortHost& m_host;
    // While the failure box is open the timer keeps firing; those ticks are skipped, so
    // boxes never pile up.
    bool m_failureBoxOpen = false;
};

// The monitor reads the processes from this directory, /proc unless a test points it
// at one that cannot be read.
void SetMonitorProcessDirectory(std::string directory);
