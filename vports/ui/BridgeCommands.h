#pragma once

class PortHost;

// Starting and stopping the bridge of the port list's selected row, from the list's
// context menu.
class BridgeCommands
{
public:
    explicit BridgeCommands(PortHost& host) : m_host(host) {}

    void StartBridge();
    void StopBridge();

private:
    PortHost& m_host;
};
