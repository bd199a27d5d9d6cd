#pragma once

#include "app/CommandTarget.h"
#include "vports/ui/BridgeCommands.h"
#include "vports/ui/BridgeLinks.h"
#include "vports/ui/PortListCommands.h"
#include "vports/ui/StatusMonitor.h"

#include <QScrollArea>
#include <vector>

class CPELRINDoc;
class ListCtrl;
class PortHost;
class QTimer;

// The main view: a fixed-size form holding the one list, which shows either the device
// list or the port list. A view smaller than the form scrolls. Its port-list, bridge and
// monitor commands are hosted by the frame.
class CPELRINView : public QScrollArea, public CommandTarget
{
    Q_OBJECT

public:
    CPELRINView(CPELRINDoc* document, PortHost& host, QWidget* parent = nullptr);

    // Runs once, after the frame and the view exist.
    void OnInitialUpdate();

    bool OnCmdMsg(int id) override;

    void ShowDeviceList();
    // Adds the rows of the devices the table gained since the device list was filled.
    void ShowNewDevices();
    void ShowPortList();
    // The row where the latest selection began, or -1.
    [[nodiscard]] int SelectedRow() const;

    ListCtrl* List() const { return m_list; }
    BridgeLinks& Links() { return m_links; }
    QTimer* StatusTimer() const { return m_statusTimer; }

    // Command handlers.
    void DeleteSelectedPort();
    void StartBridge();
    void StopBridge();
    void OnStatusTimer();

private:
    void ClearList();
    // Shows entries from to count - 1 of the device table in their rows.
    void FillDeviceRows(int from, int count);
    void OnListContextMenu(const QPoint& position);
    // Every cell of the port's row carries its link's tooltip.
    void ShowLinkToolTip(int row, const QString& port);
    void OnLinkChanged(const QString& port);

    CPELRINDoc* m_document;
    PortHost& m_host;
    ListCtrl* m_list = nullptr;
    QTimer* m_statusTimer = nullptr;
    bool m_initialUpdateDone = false;
    BridgeLinks m_links;
    PortListCommands m_portListCommands;
    BridgeCommands m_bridgeCommands;
    StatusMonitor m_statusMonitor;
};

// Column widths of the two lists for a list w pixels wide.
struct ListColumn
{
    const char* heading;
    int width;
};
[[nodiscard]] std::vector<ListColumn> DeviceListColumns(int w);
[[nodiscard]] std::vector<ListColumn> PortListColumns(int w);
