#include "vports/ui/LinkTexts.h"

#include "uicommon/SystemReason.h"
#include "vports/BridgeLink.h"

#include <QDateTime>

namespace {

QString Utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString LinkTexts::RunState(bool started)
{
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
        return tr("连接失败，正在重试（已重试 %1 次）").arg(link.Retries());
    case LinkState::Connected:
        return tr("已连接");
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
    case LinkNotice::Kind::Connected:
        // A first connection at the first try needs no count; a link that came back does.
        return notice.number == 0 && !notice.again
                   ? tr("已连接 %1").arg(peer)
                   : tr("已连接 %1（重试 %2 次）").arg(peer).arg(notice.number);
    case LinkNotice::Kind::Accepted:
        return tr("已连接 %1（客户端）").arg(peer);
    case LinkNotice::Kind::Failed:
        return peer.isEmpty() ? tr("连接失败：%1").arg(reason)
                              : tr("连接失败 %1：%2").arg(peer, reason);
    case LinkNotice::Kind::Lost:
        return tr("断开 %1：%2").arg(peer, reason);
    case LinkNotice::Kind::Exited:
        break;
    }
    return tr("桥接程序已退出：%1").arg(reason);
}

QString LinkTexts::Notice(const QString& port, const LinkNotice& notice)
{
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

QString LinkTexts::ToolTip(const BridgeLink& link)
{
    QStringList lines{tr("连接状态：%1").arg(State(link))};
    if (!link.Peer().empty()) {
        lines << tr("对端：%1").arg(Utf8(link.Peer()));
    }
    if (link.Since() != 0) {
        const QString since = QDateTime::fromSecsSinceEpoch(link.Since())
                                  .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        lines << tr("状态开始于：%1").arg(since);
    }
    lines << tr("发往设备：%1 字节").arg(link.ToDevice())
          << tr("来自设备：%1 字节").arg(link.FromDevice())
          << tr("重连次数：%1").arg(link.Reconnects());
    if (!link.LastError().empty()) {
        lines << tr("最近错误：%1").arg(SystemReason(Utf8(link.LastError())));
    }
    return lines.join(QLatin1Char('\n'));
}
