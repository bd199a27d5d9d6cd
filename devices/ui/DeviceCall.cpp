#include "devices/ui/DeviceCall.h"

#include "devices/ui/DeviceHost.h"
#include "uicommon/BusyCursor.h"

#include <QEventLoop>
#include <QMetaObject>
#include <thread>

bool RunDeviceCall(DeviceHost& host, const QString& progress, const std::function<void()>& call,
                   const std::function<void()>& cancel)
{
    const BusyCursor busy;
    host.DeviceCallStarted(progress, cancel);
    QEventLoop loop;
    std::thread worker([&] {
        call();
        // Posted: the loop ends on its own thread, also when the call returned before
        // the loop began.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The loop also ends when the application quits; the call still holds the caller's
    // locals until it returns.
    worker.join();
    return host.DeviceCallEnded();
}
