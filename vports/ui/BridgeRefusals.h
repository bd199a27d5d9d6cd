#pragma once

#include <QCoreApplication>
#include <QString>

struct BridgeHolder;

// What the port's commands say when its bridge runs elsewhere (the bridge service, another
// window, pelrinctl): starting, stopping and deleting are refused, naming who runs it.
class BridgeRefusals
{
    Q_DECLARE_TR_FUNCTIONS(BridgeRefusals)

public:
    [[nodiscard]] static QString StartRefused(const QString& port, const BridgeHolder& holder);
    [[nodiscard]] static QString StopRefused(const QString& port, const BridgeHolder& holder);
    [[nodiscard]] static QString DeleteRefused(const QString& port, const BridgeHolder& holder);

private:
    static QString Holder(const BridgeHolder& holder);
    // How to end a service's bridge; empty for any other.
    static QString HowToStop(const QString& port, const BridgeHolder& holder);
};
