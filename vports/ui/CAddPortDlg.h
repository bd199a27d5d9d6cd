#pragma once

#include "vports/PortChanges.h"

#include <QDialog>

class IpAddressEdit;
class ListCtrl;
class QComboBox;
class QLineEdit;

// 添加虚拟串口: a free port name, the working mode and the TCP endpoint of the port's
// bridge, the remote address optionally taken from a device of the last search. OK
// asks the driver for the pair, puts the new port at the head of the port table and
// saves VCom.inf; Added() then tells the command that a port was created.
class CAddPortDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int IdDeviceList = 1018;
    static constexpr int IdLocalAddress = 1019;
    static constexpr int IdLocalPort = 1020;
    static constexpr int IdRemotePort = 1021;
    static constexpr int IdMode = 1022;
    static constexpr int IdRemoteAddress = 1023;
    static constexpr int IdPortName = 1024;

    explicit CAddPortDlg(QWidget* parent = nullptr);

    [[nodiscard]] bool Added() const { return m_added != 0; }

    void OnOK();
    void OnDeviceListClick();
    void OnModeSelChange(int index);

private:
    void OnInitDialog();
    void SetEndpointEnabled(bool client);
    // The port the fields describe.
    [[nodiscard]] NewPort Port() const;
    // The first failed check's message, or an empty text when the fields are fine.
    [[nodiscard]] static QString ValidationMessage(const NewPort& port);
    [[nodiscard]] bool IsClientMode() const;

    ListCtrl* m_deviceList = nullptr;
    IpAddressEdit* m_localAddress = nullptr;
    QLineEdit* m_localPort = nullptr;
    QLineEdit* m_remotePort = nullptr;
    QComboBox* m_mode = nullptr;
    IpAddressEdit* m_remoteAddress = nullptr;
    QComboBox* m_portName = nullptr;
    int m_added = 0;
};
