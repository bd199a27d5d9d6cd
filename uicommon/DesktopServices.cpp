/*
 * Opens URLs through the desktop unless a handler is set; the handler is one process-wide
 * function, and its return value becomes the result.
 */
#include "uicommon/DesktopServices.h"

#include <QDesktopServices>

namespace {

std::function<bool(const QUrl&)>& Handler()
{
    static std::function<bool(const QUrl&)> handler;
    return handler;
}

} // namespace

bool OpenUrlWithDesktop(const QUrl& url)
{
    if (Handler()) {
        return Handler()(url);
    }
    return QDesktopServices::openUrl(url);
}

void SetOpenUrlHandler(std::function<bool(const QUrl&)> handler)
{
    Handler() = std::move(handler);
}
