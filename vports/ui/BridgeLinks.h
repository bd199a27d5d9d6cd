#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <string>

class PortHost;

// The links of the ports' bridges. Each started bridge's reports are read as they come,
// without blocking the window (a socket notifier on its pipe, on the UI thread); what
// changes is written into the port log and the port's own log file (BridgeLogFile), and
// each port's figures are kept for the port list's tooltip. A link stays after its
// bridge ends, so the tooltip still tells why, until the port is started again or
// deleted.
class BridgeLinks : public QObject
{
    Q_OBJECT

public:
    explicit BridgeLinks(PortHost& host, QObject* parent = nullptr);
    ~BridgeLinks() override;

    // A bridge was started for the port; its reports come on the pipe's read end
    // reports, which this takes over.
    void Started(const std::string& port, int reports);
    // The port's bridge could not be started.
    void StartFailed(const std::string& port, const std::string& reason);
    // The port's bridge has been ended by the user (it is reaped): what it still said is
    // read, then its link ends.
    void Stopped(const std::string& port);
    // The monitor found the port's bridge ended.
    void Ended(const std::string& port);
    // The port is gone.
    void Removed(const std::string& port);

    // The tooltip of the port's row; empty for a port not started in this session.
    [[nodiscard]] QString ToolTip(const std::string& port) const;

signals:
    // The port's tooltip has changed.
    void LinkChanged(const QString& port);

private:
    struct Link;

    void OnReadable(Link& link);
    void ReadAll(Link& link);
    // The port log and the port's file get the line.
    void Tell(Link& link, const QString& text);
    void Finish(Link& link, const QString& farewell);

    PortHost& m_host;
    std::map<std::string, std::unique_ptr<Link>> m_links;
};
