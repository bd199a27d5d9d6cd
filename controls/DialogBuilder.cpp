/*
 * Builds a dialog's widgets from a template in two passes. The first creates each control and
 * notes its pixel rectangle and the width its text needs; the second places them all, once
 * DialogGrowth has learned from those widths where the x axis must stretch. The template's font
 * drives everything: it is set on the parent, converts dialog units to pixels and measures the
 * texts.
 */
#include "controls/DialogBuilder.h"

#include "controls/DialogGrowth.h"
#include "controls/IpAddressEdit.h"
#include "controls/ListCtrl.h"
#include "resources/DialogTemplates.h"
#include "resources/ResourceIds.h"
#include "resources/ui/Fonts.h"
#include "resources/ui/Icons.h"

#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <algorithm>
#include <vector>

namespace {

using res::ControlKind;
using res::ControlTemplate;

// Combo templates give the height of the opened list; the closed box is one line high.
constexpr int ComboBoxHeightUnits = 13;

QWidget* MakeControl(const ControlTemplate& c, QWidget* parent)
{
    const QString text = c.text ? res::DialogText(c.text) : QString();
    switch (c.kind) {
    case ControlKind::Label: {
        auto* label = new QLabel(text, parent);
        label->setAlignment(((c.flags & res::RightAligned) ? Qt::AlignRight : Qt::AlignLeft) |
                            Qt::AlignTop);
        return label;
    }
    case ControlKind::Icon: {
        auto* icon = new QLabel(parent);
        icon->setScaledContents(true);
        icon->setPixmap(res::LoadIconPixmap(res::IDR_MAINFRAME, 64));
        return icon;
    }
    case ControlKind::GroupBox:
        return new QGroupBox(text, parent);
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(text, parent);
        if (c.flags & res::DigitsOnly) {
            // The edit is the validator's parent and deletes it along with itself.
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
        }
        if (c.flags & res::Masked) {
            edit->setEchoMode(QLineEdit::Password);
        }
        return edit;
    }
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
        auto* button = new QPushButton(text, parent);
        // In a dialog, an auto-default button takes over the Enter key when it gets the focus;
        // switching that off leaves Enter to the template's default button.
        button->setAutoDefault(false);
        button->setDefault(c.kind == ControlKind::DefaultPushButton);
        return button;
    }
    case ControlKind::RadioButton:
        return new QRadioButton(text, parent);
    case ControlKind::DropListCombo:
    case ControlKind::DropDownCombo: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(c.kind == ControlKind::DropDownCombo);
        // Enter in an editable combo must not add the typed text to the list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        QStringList items;
        for (const char* item : c.items) {
            items << res::DialogText(item);
        }
        if (c.flags & res::Sorted) {
            // Sorting comes before the items are added, so a combo index counts in sorted order
            // and not in the template's.
            items.sort();
        }
        combo->addItems(items);
        // Adding items to an empty combo selects the first one; this undoes it, so the box starts
        // with nothing chosen.
        combo->setCurrentIndex(-1);
        return combo;
    }
    case ControlKind::ListView:
        return new ListCtrl(parent);
    case ControlKind::IpAddress:
        return new IpAddressEdit(parent);
    }
    return nullptr;
}

// The width the control needs to show its text whole; 0 for controls whose text is not
// measured (edits, lists, group boxes and buttons, whose templates leave room to spare).
int NeededWidth(ControlKind kind, const QWidget* widget)
{
    switch (kind) {
    case ControlKind::Label:
        return widget->fontMetrics().horizontalAdvance(qobject_cast<const QLabel*>(widget)->text());
    case ControlKind::RadioButton:
        return widget->sizeHint().width(); // the indicator, its spacing and the text
    default:
        return 0;
    }
}

} // namespace

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Averages the 52 letters in two halvings with rounding: a width of 364 gives 364 / 26 = 14,
    // then 15 / 2 = 7 pixels.
    m_baseX = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    m_baseY = metrics.height();
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const
{
    return {X(x), Y(y), X(width), Y(height)};
}

QHash<int, QWidget*> BuildDialog(const res::DialogTemplate& dialogTemplate, QWidget* parent)
{
    const QFont font = res::PointFont(dialogTemplate.fontFace, dialogTemplate.pointSize);
    // Set before any control exists, so that the children inherit the font and NeededWidth
    // measures their texts in it.
    parent->setFont(font);
    const DialogUnits units(font);
    if (dialogTemplate.caption) {
        parent->setWindowTitle(res::DialogText(dialogTemplate.caption));
    }

    struct Placed
    {
        QWidget* widget;
        QRect rect; // at the template's place, in pixels
        int neededWidth;
    };
    std::vector<Placed> placed;
    QHash<int, QWidget*> controls;
    QList<QWidget*> groupBoxes;
    for (const ControlTemplate& c : dialogTemplate.controls) {
        QWidget* widget = MakeControl(c, parent);
        // A combo's template height is that of its opened list, so the closed box gets a fixed
        // height instead.
        const int height =
            (c.kind == ControlKind::DropListCombo || c.kind == ControlKind::DropDownCombo)
                ? ComboBoxHeightUnits
                : c.height;
        placed.push_back(
            {widget, units.Rect(c.x, c.y, c.width, height), NeededWidth(c.kind, widget)});
        if (c.kind == ControlKind::GroupBox) {
            groupBoxes << widget;
        }
        if (c.id != res::IDC_STATIC) {
            widget->setObjectName(QStringLiteral("ctl%1").arg(c.id));
            controls.insert(c.id, widget);
        }
    }
    // A text longer than its control (a translation) widens the dialog from its template's
    // size instead of being cut.
    std::vector<const Placed*> byRightEdge;
    // Pointers are taken only now that placed is complete, since a push_back could move its
    // elements and leave them dangling.
    for (const Placed& p : placed) {
        byRightEdge.push_back(&p);
    }
    // Fit wants the leftmost right edge first, so that a stretch made for one control already
    // counts for those that end further right. Equal edges keep their template order.
    std::stable_sort(byRightEdge.begin(), byRightEdge.end(), [](const Placed* a, const Placed* b) {
        return a->rect.x() + a->rect.width() < b->rect.x() + b->rect.width();
    });
    DialogGrowth growth;
    for (const Placed* p : byRightEdge) {
        growth.Fit(p->rect, p->neededWidth);
    }
    // Mapping waits until every stretch is known, because a control that spans several of them,
    // such as a group box, widens by each.
    for (const Placed& p : placed) {
        p.widget->setGeometry(growth.Map(p.rect));
    }
    // The width goes through the same stretches as the controls, so the right margin survives; the
    // height never grows.
    parent->setFixedSize(growth.X(units.X(dialogTemplate.width)), units.Y(dialogTemplate.height));
    // Group boxes frame the controls placed over them; keep them underneath.
    for (QWidget* box : groupBoxes) {
        // Later siblings are stacked on top, so a group box that follows its controls in the
        // template would otherwise cover them.
        box->lower();
    }
    return controls;
}
