#pragma once

#include <QString>
#include <functional>

class QWidget;

// Every message box of the system goes through here, so that tests can answer it
// instead of a user (the next answer) and see what was shown.
enum class MessageBoxIcon
{
    None,
    Warning,
    Error,
};

struct MessageBoxRequest
{
    QWidget* owner;
    QString text;
    QString caption;
    MessageBoxIcon icon;
};

// A box with one OK button. Without a caption of its own, a box shown by the application
// carries the application's name; one shown by a window the platform's default caption.
void ShowMessageBox(QWidget* owner, const QString& text, MessageBoxIcon icon = MessageBoxIcon::None,
                    const QString& caption = QString());

// The caption a window's message box gets when it names none.
QString PlatformDefaultCaption();
// The caption of the application's own boxes: its name.
QString ApplicationCaption();

// Tests replace the modal box with a handler; an empty function restores it.
void SetMessageBoxHandler(std::function<void(const MessageBoxRequest&)> handler);
