#pragma once

#include <QString>
#include <functional>

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace res {
struct PopupResource;
}

// Menus built from the menu resources. Each item is a QAction carrying its command id
// (QAction::data) and its status-bar prompt; triggering it hands the id to onCommand.
// Check marks are the handlers' business: an item's check never flips by itself.
QMenu* BuildPopupMenu(const res::PopupResource& popup, QWidget* parent,
                      const std::function<void(int)>& onCommand);

// The command id a QAction carries, or 0.
[[nodiscard]] int CommandId(const QAction* action);

// The prompt of a command: the text of its string before "\n" (status bar) and after it
// (tooltip, empty when the string has no second line).
struct CommandPrompt
{
    QString statusText;
    QString toolTip;
};
[[nodiscard]] CommandPrompt PromptOf(int commandId);

// The first action of a menu that carries the id, or nullptr.
[[nodiscard]] QAction* FindCommandAction(const QMenu* menu, int commandId);
