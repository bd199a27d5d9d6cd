#pragma once

#include <QCoreApplication>
#include <QString>

class BridgeLink;
struct LinkNotice;

// What the port log and the port list's tooltips say about a bridge's link, in the
// program's language (the texts go through tr()).
class LinkTexts
{
    Q_DECLARE_TR_FUNCTIONS(LinkTexts)

public:
    // The port list's status column: whether the port's service is started.
    [[nodiscard]] static QString RunState(bool started);
    // The log line of a notice, naming the port (no time, no line end).
    [[nodiscard]] static QString Notice(const QString& port, const LinkNotice& notice);
    // The bridge cannot be started, and why.
    [[nodiscard]] static QString StartFailed(const QString& port, const QString& reason);
    // The bridge ended on its own without saying why.
    [[nodiscard]] static QString Exited(const QString& port);
    // The user stopped the bridge.
    [[nodiscard]] static QString Stopped(const QString& port);
    // The port's log file cannot be written (a link, a FIFO, no room), and why; the port
    // log goes on without it.
    [[nodiscard]] static QString FileRefused(const QString& port, const QString& reason);
    // The tooltip of a port's row: state, peer, since, bytes each way, reconnects, last
    // error.
    [[nodiscard]] static QString ToolTip(const BridgeLink& link);
    // The tooltip's first line; alone, for a port whose bridge this window has no link
    // of (not started in this session, or run by the bridge service).
    [[nodiscard]] static QString StateLine(const QString& state);

private:
    static QString State(const BridgeLink& link);
    static QString NoticeBody(const LinkNotice& notice);
};
