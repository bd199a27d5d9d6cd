#pragma once

#include <QCoreApplication>
#include <functional>

class BridgeLinks;
class PortHost;
class QWidget;

// The port list's own commands: its context menu, the deletion of the selected port and
// its link's details.
class PortListCommands
{
    Q_DECLARE_TR_FUNCTIONS(PortListCommands)

public:
    PortListCommands(PortHost& host, BridgeLinks& links) : m_host(host), m_links(links) {}

    // The menu of the selected row ("开启服务", "关闭服务", "删除"), with the command that
    // does not fit the row's state greyed; each chosen command goes to sendCommand.
    // Nothing opens on the device list or without a selected row.
    void ShowContextMenu(QWidget* parent, const std::function<void(int)>& sendCommand);
    void DeleteSelectedPort();
    // The selected port's link health (the row's tooltip) in a box, for the keyboard.
    void ShowLinkDetails();

private:
    PortHost& m_host;
    BridgeLinks& m_links;
};
