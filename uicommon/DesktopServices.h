#pragma once

#include <QUrl>
#include <functional>

// "Open this URL with the desktop": the user's browser for a device's web page. Tests
// replace the desktop with a handler to see what would have been opened.
bool OpenUrlWithDesktop(const QUrl& url);

// An empty function restores the desktop.
void SetOpenUrlHandler(std::function<bool(const QUrl&)> handler);
