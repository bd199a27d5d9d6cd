/*
 * Turns a menu resource into a QMenu whose actions carry command ids, and finds those actions
 * again. BuildPopupMenu stores each id as the action's data; CommandId reads it back when the
 * action fires and when FindCommandAction searches, and PromptOf supplies the status text.
 */
#include "controls/MenuBuilder.h"

#include "resources/Menus.h"
#include "resources/StringTable.h"

#include <QAction>
#include <QMenu>

CommandPrompt PromptOf(int commandId)
{
    const QString prompt = res::LoadText(commandId);
    const auto newline = prompt.indexOf(QLatin1Char('\n'));
    if (newline < 0) {
        return {prompt, QString()};
    }
    return {prompt.left(newline), prompt.mid(newline + 1)};
}

int CommandId(const QAction* action)
{
    return action ? action->data().toInt() : 0;
}

QMenu* BuildPopupMenu(const res::PopupResource& popup, QWidget* parent,
                      const std::function<void(int)>& onCommand)
{
    auto* menu = new QMenu(res::MenuText(popup.title), parent);
    for (const res::MenuItemResource& item : popup.items) {
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(res::MenuText(item.text));
        action->setData(item.id);
        action->setStatusTip(PromptOf(item.id).statusText);
        // The menu is the context object, so the connection ends with it. The lambda keeps its own
        // copy of onCommand, which may therefore outlive the caller's.
        QObject::connect(action, &QAction::triggered, menu, [action, onCommand] {
            // Qt flips a checkable item before it reports the trigger; put the mark back,
            // the handler decides.
            if (action->isCheckable()) {
                action->setChecked(!action->isChecked());
            }
            onCommand(CommandId(action));
        });
    }
    return menu;
}

QAction* FindCommandAction(const QMenu* menu, int commandId)
{
    if (!menu) {
        return nullptr;
    }
    for (QAction* action : menu->actions()) {
        // Separators carry no data and read as 0, so a search for id 0 stops at the first one.
        if (CommandId(action) == commandId) {
            return action;
        }
    }
    return nullptr;
}
