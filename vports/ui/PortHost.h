#pragma once

#include "uicommon/MessageBox.h"

#include <QString>

class LogChannel;
class QWidget;

// What the port, bridge and monitor commands need of the window that hosts them: the
// port log, the list's selected row and its texts, the port list and message boxes.
// The main frame implements it.
class PortHost
{
public:
    // The window the commands' dialogs, boxes and helpers belong to.
    virtual QWidget* Owner() = 0;
    virtual LogChannel& PortLog() = 0;
    // The row where the list's latest selection began, or -1.
    [[nodiscard]] virtual int SelectedRow() const = 0;
    // The text the list shows in a cell.
    [[nodiscard]] virtual QString ListItemText(int row, int column) const = 0;
    // Fills the list with the port table.
    virtual void ShowPortList() = 0;
    // A box with one OK button, owned by the host's window; without a caption of its
    // own it carries the application's name.
    virtual void ShowMessage(const QString& text, MessageBoxIcon icon = MessageBoxIcon::None,
                             const QString& caption = QString()) = 0;

protected:
    ~PortHost() = default;
};
