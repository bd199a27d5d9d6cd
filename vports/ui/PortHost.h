#pragma once

#include "uicommon/CommandHost.h"

class LogChannel;

// What the port, bridge and monitor commands need of the window that hosts them beyond
// every command's share: the port log and the port list. The main frame implements it.
class PortHost : public CommandHost
{
public:
    virtual LogChannel& PortLog() = 0;
    // Fills the list with the port table.
    virtual void ShowPortList() = 0;

protected:
    ~PortHost() = default;
};
