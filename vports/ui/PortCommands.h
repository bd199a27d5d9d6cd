#pragma once

#include <QCoreApplication>

class PortHost;

// The main frame's virtual-port commands: creating a port through the add-port dialog
// and starting the driver's installer.
class PortCommands
{
    Q_DECLARE_TR_FUNCTIONS(PortCommands)

public:
    explicit PortCommands(PortHost& host) : m_host(host) {}

    void AddPort();
    void InstallDriver();

private:
    PortHost& m_host;
};
