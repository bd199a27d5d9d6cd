/*
 * Turns the reports a bridge writes to its pipe into log lines and per-port state. A socket
 * notifier calls OnReadable, which applies each report to the port's Link and hands any resulting
 * notice to Tell, which writes the port log and the port's file. Stopped and Ended drain the pipe
 * through ReadAll before Finish closes the link, so the bridge's last words come ahead of the
 * farewell. Links are keyed by port name, and a new start, even a failed one, replaces the port's
 * old link.
 */
#include "vports/ui/BridgeLinks.h"

#include "core/MonotonicClock.h"
#include "uicommon/LogChannel.h"
#include "vports/BridgeLink.h"
#include "vports/BridgeLogFile.h"
#include "vports/ReportReader.h"
#include "vports/ui/LinkTexts.h"
#include "vports/ui/PortHost.h"

#include <QDateTime>
#include <QSocketNotifier>
#include <ctime>

struct BridgeLinks::Link
{
    Link(const std::string& name, int reports)
        : port(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()))),
          reader(reports), file(BridgeLogFile::PathFor(name))
    {}

    QString port;
    ReportReader reader;
    BridgeLink link;
    BridgeLogFile file;
    // Declared after reader and so destroyed before it: the notifier does not outlive the reader
    // of the descriptor it watches.
    std::unique_ptr<QSocketNotifier> notifier;
    bool fileFailed = false; // warned once
};

BridgeLinks::BridgeLinks(PortHost& host, QObject* parent) : QObject(parent), m_host(host) {}

BridgeLinks::~BridgeLinks() = default;

void BridgeLinks::Started(const std::string& port, int reports)
{
    auto link = std::make_unique<Link>(port, reports);
    Link& added = *link;
    // An earlier link of this port is destroyed here along with its fileFailed mark, so a
    // restarted port tries its log file again.
    m_links[port] = std::move(link);
    added.notifier = std::make_unique<QSocketNotifier>(reports, QSocketNotifier::Read);
    // The captured reference stays valid while other ports come and go: the Link sits on the heap
    // behind its unique_ptr, and the notifier that fires the lambda belongs to that same Link.
    connect(added.notifier.get(), &QSocketNotifier::activated, this,
            [this, &added] { OnReadable(added); });
    emit LinkChanged(added.port);
}

void BridgeLinks::StartFailed(const std::string& port, const std::string& reason)
{
    // There is no pipe, hence -1 and no notifier; the link is kept for the reason it holds.
    auto link = std::make_unique<Link>(port, -1);
    Link& failed = *link;
    m_links[port] = std::move(link);
    failed.link.MarkEnded(std::time(nullptr), reason);
    Tell(failed, LinkTexts::StartFailed(failed.port, QString::fromLocal8Bit(reason)));
    emit LinkChanged(failed.port);
}

void BridgeLinks::Stopped(const std::string& port)
{
    if (const auto it = m_links.find(port); it != m_links.end()) {
        ReadAll(*it->second);
        Finish(*it->second, LinkTexts::Stopped(it->second->port));
    }
}

void BridgeLinks::Ended(const std::string& port)
{
    const auto it = m_links.find(port);
    if (it == m_links.end()) {
        return;
    }
    Link& link = *it->second;
    // The bridge is reaped: its pipe holds all it said.
    ReadAll(link);
    // Asked after ReadAll, since the last reports may be what explains the exit. An empty farewell
    // adds no log line, but the link is still marked ended and the signal still goes out.
    Finish(link, link.link.ExitExplained() ? QString() : LinkTexts::Exited(link.port));
}

void BridgeLinks::Removed(const std::string& port)
{
    m_links.erase(port);
}

QString BridgeLinks::ToolTip(const std::string& port) const
{
    const auto it = m_links.find(port);
    return it == m_links.end() ? QString() : LinkTexts::ToolTip(it->second->link);
}

void BridgeLinks::OnReadable(Link& link)
{
    const std::time_t now = std::time(nullptr);
    const std::int64_t nowMs = MonotonicMs();
    bool changed = false;
    const bool open = link.reader.ReadAvailable([&](const ReportLine& line) {
        changed = true;
        if (const auto notice = link.link.Apply(line, now, nowMs)) {
            Tell(link, LinkTexts::Notice(link.port, *notice));
        }
    });
    if (!open) {
        // The bridge has closed its end; the monitor reaps it and calls Ended().
        link.notifier.reset();
    }
    // One signal covers all the reports read in this call, including those that gave no notice.
    if (changed) {
        emit LinkChanged(link.port);
    }
}

void BridgeLinks::ReadAll(Link& link)
{
    // The bridge is gone, so a pipe's worth is all there is; the rounds are bounded all
    // the same, in case its end is still held open.
    for (int round = 0; round < 4 && link.reader.Open(); ++round) {
        OnReadable(link);
    }
}

void BridgeLinks::Finish(Link& link, const QString& farewell)
{
    link.notifier.reset();
    link.link.MarkEnded(std::time(nullptr));
    if (!farewell.isEmpty()) {
        Tell(link, farewell);
    }
    emit LinkChanged(link.port);
}

void BridgeLinks::Tell(Link& link, const QString& text)
{
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"));
    m_host.PortLog().Append(QStringLiteral("[%1] %2\r\n").arg(time, text));
    std::string error;
    if (link.file.Path().empty() || link.fileFailed) {
        return;
    }
    if (!link.file.Append(text.toStdString(), std::time(nullptr), &error)) {
        // Told once per link; the port log goes on without the file.
        link.fileFailed = true;
        m_host.PortLog().Append(
            QStringLiteral("[%1] %2\r\n")
                .arg(time, LinkTexts::FileRefused(link.port, QString::fromLocal8Bit(error))));
    }
}
