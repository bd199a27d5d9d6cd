#pragma once

#include <QDialog>

class DeviceNameTable;
class GbkLengthValidator;
class IpAddressEdit;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QRadioButton;
struct ConverterSettings;

// One device's settings, shown from its settings block and, on 设置, converted back
// into it, together with the local name the user gives the device. Whoever opens the
// dialog reads the block before and sends it after; the dialog itself talks to no
// device. Only 取消 marks the dialog as cancelled: every other way out (设置, Enter, Esc,
// the close box) counts as leaving it to be written.
//
// 设置 asks the device core about every value that was changed: one it refuses (a port of
// 70000) is named in a box and the dialog stays open, with nothing kept.
class CDevInf : public QDialog
{
    Q_OBJECT

public:
    // Control ids of the dialog template.
    enum ControlId : int
    {
        IdIpAddress = 1006,
        IdSubnetMask = 1007,
        IdGateway = 1008,
        IdModel = 1010,
        IdDeviceName = 1011,
        IdLocalPort = 1012,
        IdRemoteIp = 1013,
        IdRemotePort = 1014,
        IdDhcp = 1015,
        IdBaudRate = 1017,
        IdByteTimeout = 1018,
        IdDataBits = 1019,
        IdMaxPacketLength = 1020,
        IdParity = 1021,
        IdWorkMode = 1022,
        IdStopBits = 1023,
        IdCancelButton = 1032,
        IdSetButton = 1033,
        IdTarvikMode = 1036,
        IdNormalMode = 1037,
    };

    CDevInf(ConverterSettings& settings, DeviceNameTable& names, QWidget* parent = nullptr);

    // The device's MAC text (20 bytes, as its DeviceEntry holds it): the key of its name.
    void SetMac(const char (&macText)[20]);
    // Everything shown read-only or disabled; 设置 and 取消 still work.
    void SetViewOnly() { m_bViewOnly = true; }
    [[nodiscard]] bool Cancelled() const { return m_bCancelled; }

    // Fills the controls from the block, then runs the dialog.
    int exec() override;

    void OnInitDialog();
    void OnSelchangeWorkMode();
    void OnSelchangeDhcp();
    void OnSet();
    void OnCancelButton();

protected:
    // Enter leaves the dialog as OK does, or presses the push button that has focus.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowAddress(IpAddressEdit* edit, const char* field, std::size_t width);
    void ApplyWorkModeRow(const QString& mode);
    void ApplyDhcpRow(const QString& dhcp);
    // Converts the controls into settings, as 设置 does (a 本地端口 of 80abc is 80).
    void ReadControls(ConverterSettings& settings) const;
    void StoreName();
    void SetNameText(const QString& text);
    void OnNameChanged(const QString& text);

    ConverterSettings& m_settings;
    DeviceNameTable& m_names;
    bool m_bCancelled = false;
    bool m_bViewOnly = false;
    char m_szMac[20] = {};

    QLineEdit* m_model = nullptr;
    QLineEdit* m_deviceName = nullptr;
    GbkLengthValidator* m_nameValidator = nullptr;
    QString m_acceptedName; // the name field's last text that kept the rule
    IpAddressEdit* m_ipAddress = nullptr;
    IpAddressEdit* m_subnetMask = nullptr;
    IpAddressEdit* m_gateway = nullptr;
    QComboBox* m_dhcp = nullptr;
    QComboBox* m_workMode = nullptr;
    QLineEdit* m_localPort = nullptr;
    IpAddressEdit* m_remoteIp = nullptr;
    QLineEdit* m_remotePort = nullptr;
    QComboBox* m_baudRate = nullptr;
    QComboBox* m_dataBits = nullptr;
    QComboBox* m_parity = nullptr;
    QComboBox* m_stopBits = nullptr;
    QLineEdit* m_byteTimeout = nullptr;
    QLineEdit* m_maxPacketLength = nullptr;
    QRadioButton* m_tarvikMode = nullptr;
    QRadioButton* m_normalMode = nullptr;
};
