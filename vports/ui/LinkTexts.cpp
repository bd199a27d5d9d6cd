/*
 * Composes the texts about a bridge's link from a BridgeLink's current state or from a single
 * LinkNotice. Notice puts the port's name before what NoticeBody says, and ToolTip stacks a state
 * line, the counters and whichever optional lines have a value. Reasons pass through SystemReason
 * before they are shown. RunState also serves as a value that other code compares with, not just
 * as display text.
 */
#include "vports/ui/LinkTexts.h"

#include "uicommon/SystemReason.h"
#include "vports/BridgeLink.h"

#include <QDateTime>

namespace {

QString Utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString WallTime(std::time_t at)
{
    return QDateTime::fromSecsSinceEpoch(at).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

QString LinkTexts::RunState(bool started)
{
    // The port list's menu and the status monitor compare the status cell with RunState(true), so
    // the two texts must differ in every translation and the column must be filled with exactly
    // these.
    return started ? tr("已开启") : tr("未开启");
}

QString LinkTexts::State(const BridgeLink& link)
{
    switch (link.State()) {
    case LinkState::Starting:
        return tr("正在启动");
    case LinkState::Listening:
        return tr("等待客户端连接");
    case LinkState::Connecting:
        return tr("正在连接");
    case LinkState::Retrying:
        // Failed attempts of this series, not the reconnections counted below it.
        return tr("连接失败，正在重试（自上次连通后已失败 %n 次）", nullptr,
                  static_cast<int>(link.Retries()));
    case LinkState::Connected:
        return tr("已连接");
    // An ended link leaves the switch and reads the same as a port that is not started; the
    // tooltip's error line, if there is one, tells them apart.
    case LinkState::Ended:
        break;
    }
    return RunState(false);
}

QString LinkTexts::NoticeBody(const LinkNotice& notice)
{
    const QString peer = Utf8(notice.peer);
    const QString reason = SystemReason(Utf8(notice.reason));
    switch (notice.kind) {
    case LinkNotice::Kind::Listening:
        return tr("正在监听端口 %1").arg(notice.number);
    // number is the count of retries. With 0 and again unset the text is just the peer; 0 with
    // again set still shows "重试 0 次", and 3 shows "重试 3 次" either way.
    case LinkNotice::Kind::Connected:
        // A first connection at the first try needs no count; a link that came back does.
        return notice.number == 0 && !notice.again
                   ? tr("已连接 %1").arg(peer)
                   : tr("已连接 %1（重试 %2 次）").arg(peer).arg(notice.number);
    case LinkNotice::Kind::Accepted:
        return tr("已连接 %1（客户端）").arg(peer);
    case LinkNotice::Kind::Waiting:
        return tr("客户端 %1 正在等待：同一时间只服务一个客户端").arg(peer);
    case LinkNotice::Kind::Failed:
        // A failure may come without a peer, and then the text leaves out the address instead of
        // showing a gap.
        return peer.isEmpty() ? tr("连接失败：%1").arg(reason)
                              : tr("连接失败 %1：%2").arg(peer, reason);
    case LinkNotice::Kind::Lost:
        return tr("断开 %1：%2").arg(peer, reason);
    // Exited shares the return after the switch, which also gives the function a result for a kind
    // that has no case.
    case LinkNotice::Kind::Exited:
        break;
    }
    return tr("桥接程序已退出：%1").arg(reason);
}

QString LinkTexts::Notice(const QString& port, const LinkNotice& notice)
{
    // Both values go in through one arg() call, so a "%2" inside the port name would not be taken
    // for a placeholder.
    QString text = tr("%1：%2").arg(port, NoticeBody(notice));
    if (notice.skipped > 0) {
        text += tr("（此前 %1 条消息因过于频繁未显示）").arg(notice.skipped);
    }
    return text;
}

QString LinkTexts::StartFailed(const QString& port, const QString& reason)
{
    return tr("%1：桥接程序无法启动：%2").arg(port, SystemReason(reason));
}

QString LinkTexts::Exited(const QString& port)
{
    return tr("%1：桥接程序已退出").arg(port);
}

QString LinkTexts::Stopped(const QString& port)
{
    return tr("%1：服务已关闭").arg(port);
}

QString LinkTexts::FileRefused(const QString& port, const QString& reason)
{
    return tr("%1：日志文件无法写入，此后的消息只记在这里：%2").arg(port, SystemReason(reason));
}

QString LinkTexts::StateLine(const QString& state)
{
    return tr("连接状态：%1").arg(state);
}

QString LinkTexts::ToolTip(const BridgeLink& link)
{
    QStringList lines{StateLine(State(link))};
    if (!link.Peer().empty()) {
        lines << tr("对端：%1").arg(Utf8(link.Peer()));
    }
    // Zero means no start time is known; formatting it would show a date around 1970.
    if (link.Since() != 0) {
        lines << tr("状态开始于：%1").arg(WallTime(link.Since()));
    }
    lines << tr("发往设备：%1 字节").arg(link.ToDevice())
          << tr("来自设备：%1 字节").arg(link.FromDevice())
          << tr("首次连接后又连通 %n 次", nullptr, static_cast<int>(link.Reconnects()));
    if (!link.LastError().empty()) {
        // Kept after the link is back, so it says when it happened.
        lines << tr("最近错误（%1）：%2")
                     .arg(WallTime(link.LastErrorAt()), SystemReason(Utf8(link.LastError())));
    }
    return lines.join(QLatin1Char('\n'));
}
