#include "devices/ui/DeviceWebPage.h"

#include "core/GbkText.h"

#include <arpa/inet.h>
#include <string>

namespace {

// The list's IP column holds at most this many bytes of a record's text.
constexpr std::size_t IpTextMaxBytes = 19;

} // namespace

bool DeviceWebPageUrl(const QString& ipText, QUrl* url)
{
    const std::string text = gbk::FromUtf8(ipText.toStdString());
    in_addr address{};
    // inet_pton takes only the strict dotted-decimal form, unlike inet_aton.
    if (text.size() > IpTextMaxBytes || inet_pton(AF_INET, text.c_str(), &address) != 1) {
        return false;
    }
    *url = QUrl(QStringLiteral("http://%1").arg(QString::fromStdString(text)), QUrl::StrictMode);
    return url->isValid();
}
