#pragma once

class BridgeLinks;
class PortHost;

// Starting and stopping the bridge of the port list's selected row, from the list's
// context menu. The links hear of every start, failed start and stop.
class BridgeCommands
{
public:
    BridgeCommands(PortHost& host, BridgeLinks& links) : m_host(host), m_links(links) {}

    void StartBridge();
    void StopBridge();

private:
    PortHost& m_host;
    BridgeLinks& m_links;
};
