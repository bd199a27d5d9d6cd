#pragma once

#include <QString>
#include <QUrl>

// The address of a device's built-in web page: "http://" and the device's IP text as
// the device list shows it. Only a dotted IPv4 address ("%d.%d.%d.%d", numbers 0 to
// 255 without leading zeros) makes one: any other text could name another host, a
// path or a scheme, so it opens nothing and the answer is false.
[[nodiscard]] bool DeviceWebPageUrl(const QString& ipText, QUrl* url);
