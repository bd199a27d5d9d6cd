/*
 * Shows message boxes with one OK button, or hands the request to a process-wide handler when one
 * is set. ShowMessageBox fills in the caption before it chooses, so a handler sees the same
 * caption a user would.
 */
#include "uicommon/MessageBox.h"

#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

std::function<void(const MessageBoxRequest&)>& Handler()
{
    static std::function<void(const MessageBoxRequest&)> handler;
    return handler;
}

QMessageBox::Icon ToQt(MessageBoxIcon icon)
{
    switch (icon) {
    case MessageBoxIcon::Warning:
        return QMessageBox::Warning;
    case MessageBoxIcon::Error:
        return QMessageBox::Critical;
    case MessageBoxIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QString PlatformDefaultCaption()
{
    return QCoreApplication::translate("MessageBox", "错误");
}

QString ApplicationCaption()
{
    return res::LoadText(res::IDS_APP_NAME);
}

void ShowMessageBox(QWidget* owner, const QString& text, MessageBoxIcon icon,
                    const QString& caption)
{
    const MessageBoxRequest request{owner, text, caption.isEmpty() ? ApplicationCaption() : caption,
                                    icon};
    if (Handler()) {
        Handler()(request);
        return;
    }
    // exec runs its own event loop and returns once the box is closed, so the caller waits here
    // until the user answers.
    QMessageBox box(ToQt(icon), request.caption, text, QMessageBox::Ok, owner);
    box.exec();
}

void SetMessageBoxHandler(std::function<void(const MessageBoxRequest&)> handler)
{
    Handler() = std::move(handler);
}
