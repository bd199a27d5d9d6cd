#pragma once

#include <QCoreApplication>
#include <QString>

struct BridgeHolder;

// What the bridge commands say when the port's bridge runs elsewhere (the bridge service,
// another window, pelrinctl): the start and the stop are refused, naming who runs it.
class BridgeRefusals
{
    Q_DECLARE_TR_FUNCTIONS(BridgeRefusals)

public:
    [[nodiscard]] static QString StartRefused(const QString& port, const BridgeHolder& holder);
    [[nodiscard]] static QString StopRefused(const QString& port, const BridgeHolder& holder);

private:
    static QString Holder(const BridgeHolder& holder);
};
