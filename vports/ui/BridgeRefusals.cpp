/*
 * Builds the refusal sentences from a BridgeHolder: Holder names who runs the bridge, and
 * HowToStop adds advice when that is a service.
 */
#include "vports/ui/BridgeRefusals.h"

#include "protocols/locks/BridgeLock.h"

QString BridgeRefusals::Holder(const BridgeHolder& holder)
{
    // The unit wins over the pid when both are set. These two texts end in a space that separates
    // them from the next word: pid 42 gives "由进程 42 运行", while the nameless fallback needs none.
    if (!holder.unit.empty()) {
        return tr("服务 %1 ").arg(QString::fromStdString(holder.unit));
    }
    if (holder.pid > 0) {
        return tr("进程 %1 ").arg(holder.pid);
    }
    return tr("另一个程序");
}

QString BridgeRefusals::StartRefused(const QString& port, const BridgeHolder& holder)
{
    return tr("%1 的桥接已由%2运行，不能再开启一次。").arg(port, Holder(holder));
}

QString BridgeRefusals::HowToStop(const QString& port, const BridgeHolder& holder)
{
    return holder.unit.empty() ? QString()
                               : tr("请用“pelrinctl service disable %1”关闭该服务。").arg(port);
}

QString BridgeRefusals::StopRefused(const QString& port, const BridgeHolder& holder)
{
    return tr("%1 的桥接由%2运行，本程序不能关闭。").arg(port, Holder(holder)) +
           HowToStop(port, holder);
}

QString BridgeRefusals::DeleteRefused(const QString& port, const BridgeHolder& holder)
{
    return tr("%1 的桥接由%2运行，不能删除该串口。").arg(port, Holder(holder)) +
           HowToStop(port, holder);
}
