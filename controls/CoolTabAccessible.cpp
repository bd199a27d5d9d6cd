#include "controls/CoolTabAccessible.h"

#include "controls/CCoolTabCtrl.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <vector>

namespace {

// One tab; it lives as long as the list that made it, and reads the control each time,
// so a page appended later or a control gone is seen as it is.
class PageTabAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    PageTabAccessible(CCoolTabCtrl* tabs, int index) : m_tabs(tabs), m_index(index) {}

    bool isValid() const override { return m_tabs && m_index < m_tabs->PageCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_tabs ? m_tabs->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_tabs.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name) {
            return {};
        }
        return m_tabs->PageAt(m_index)->text;
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid()) {
            return {};
        }
        const tablayout::Rect& r = m_tabs->PageAt(m_index)->tabRect;
        return QRect(m_tabs->mapToGlobal(QPoint(r.left, r.top)), QSize(r.Width(), r.Height()));
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        const bool active = m_tabs->ActivePage() == m_index;
        s.selected = active;
        s.focused = active && m_tabs->hasFocus();
        s.invisible = !m_tabs->isVisible();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& name) override
    {
        if (!isValid()) {
            return;
        }
        if (name == setFocusAction()) {
            m_tabs->setFocus(Qt::OtherFocusReason);
        }
        if (name == pressAction() || name == setFocusAction()) {
            m_tabs->ActivatePage(m_index);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<CCoolTabCtrl> m_tabs;
    int m_index;
};

class CoolTabListAccessible final : public QAccessibleWidget
{
public:
    explicit CoolTabListAccessible(CCoolTabCtrl* tabs)
        : QAccessibleWidget(tabs, QAccessible::PageTabList)
    {}

    ~CoolTabListAccessible() override
    {
        for (const QAccessible::Id id : m_tabIds) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override
    {
        return Tabs()->PageCount() + QAccessibleWidget::childCount();
    }

    QAccessibleInterface* child(int index) const override
    {
        const int tabs = Tabs()->PageCount();
        if (index < 0) {
            return nullptr;
        }
        if (index >= tabs) {
            return QAccessibleWidget::child(index - tabs);
        }
        while (static_cast<int>(m_tabIds.size()) <= index) {
            auto* tab = new PageTabAccessible(Tabs(), static_cast<int>(m_tabIds.size()));
            m_tabIds.push_back(QAccessible::registerAccessibleInterface(tab));
        }
        return QAccessible::accessibleInterface(m_tabIds[static_cast<std::size_t>(index)]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (std::size_t i = 0; i < m_tabIds.size(); ++i) {
            if (QAccessible::accessibleInterface(m_tabIds[i]) == child) {
                return static_cast<int>(i);
            }
        }
        const int widget = QAccessibleWidget::indexOfChild(child);
        return widget < 0 ? -1 : Tabs()->PageCount() + widget;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < Tabs()->PageCount(); ++i) {
            QAccessibleInterface* tab = child(i);
            if (tab->rect().contains(x, y)) {
                return tab;
            }
        }
        return QAccessibleWidget::childAt(x, y);
    }

    QAccessibleInterface* focusChild() const override
    {
        return Tabs()->hasFocus() && Tabs()->ActivePage() >= 0 ? child(Tabs()->ActivePage())
                                                               : QAccessibleWidget::focusChild();
    }

private:
    CCoolTabCtrl* Tabs() const { return static_cast<CCoolTabCtrl*>(widget()); }

    mutable std::vector<QAccessible::Id> m_tabIds;
};

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("CCoolTabCtrl") && object && object->isWidgetType()) {
        return new CoolTabListAccessible(static_cast<CCoolTabCtrl*>(object));
    }
    return nullptr;
}

} // namespace

void InstallCoolTabAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}
