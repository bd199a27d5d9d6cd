#pragma once

#include "uicommon/MessageBox.h"

#include <QString>

class QWidget;

// What every feature's commands need of the window that hosts them: its list's selected
// row and texts, the window their dialogs belong to, and message boxes. Each feature
// adds what it needs beyond this in a host interface of its own.
class CommandHost
{
public:
    // The window the commands' dialogs, boxes and helpers belong to.
    virtual QWidget* Owner() = 0;
    // The row where the list's latest selection began, or -1.
    [[nodiscard]] virtual int SelectedRow() const = 0;
    // The text the list shows in a cell.
    [[nodiscard]] virtual QString ListItemText(int row, int column) const = 0;
    // A box with one OK button, owned by the host's window; without a caption of its
    // own it carries the application's name.
    virtual void ShowMessage(const QString& text, MessageBoxIcon icon = MessageBoxIcon::None,
                             const QString& caption = QString()) = 0;

protected:
    ~CommandHost() = default;
};
