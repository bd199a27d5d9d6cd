#include "controls/ListCtrl.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>

ListCtrl::ListCtrl(QWidget* parent) : QTableWidget(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    // Column widths come from the list's width; let narrow ones be as narrow as asked.
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have one fixed height, a line of the list's font plus 4 pixels, whatever their cells
    // hold.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setContextMenuPolicy(Qt::CustomContextMenu);

    // Black text on white; the highlight is not shown while the list has no focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Text, Qt::black);
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    setPalette(colours);
}

int ListCtrl::InsertColumn(int column, const QString& heading)
{
    // An index out of range is pulled to the nearest end: with 2 columns, 5 appends as column 2
    // and -1 inserts at 0. The caller gets the index really used.
    column = std::clamp(column, 0, columnCount());
    insertColumn(column);
    auto* header = new QTableWidgetItem(heading);
    header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHorizontalHeaderItem(column, header);
    return column;
}

void ListCtrl::DeleteColumn(int column)
{
    if (column >= 0 && column < columnCount()) {
        removeColumn(column);
    }
}

void ListCtrl::SetColumnWidth(int column, int width)
{
    // Never narrower than its heading in the shown language and font.
    setColumnWidth(column, std::max(width, horizontalHeader()->sectionSizeHint(column)));
}

int ListCtrl::InsertItem(int row, const QString& text)
{
    row = std::clamp(row, 0, rowCount());
    insertRow(row);
    // With no columns yet the row is still inserted, but its text is dropped.
    SetItemText(row, 0, text);
    return row;
}

void ListCtrl::SetItemText(int row, int column, const QString& text)
{
    if (column >= columnCount()) {
        return;
    }
    // An existing cell only gets the new text and keeps its other settings.
    if (QTableWidgetItem* cell = item(row, column)) {
        cell->setText(text);
        return;
    }
    auto* cell = new QTableWidgetItem(text);
    cell->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setItem(row, column, cell);
}

QString ListCtrl::GetItemText(int row, int column) const
{
    // A cell that was never set has no item and reads as an empty text.
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

void ListCtrl::DeleteAllItems()
{
    // Only the rows go; columns and headings stay.
    setRowCount(0);
    m_selectionMark = -1;
}

void ListCtrl::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableWidget::currentChanged(current, previous);
    if (!current.isValid()) {
        m_selectionMark = -1;
    } else if (!(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)) {
        // A move with Shift held extends a selection, so the mark stays where it began: from row
        // 2, Shift+Down to row 4 leaves it at 2.
        m_selectionMark = current.row();
    }
}

void ListCtrl::keyPressEvent(QKeyEvent* event)
{
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (!menuKey) {
        QTableWidget::keyPressEvent(event);
        return;
    }
    const QRect row = visualRect(currentIndex());
    emit customContextMenuRequested(row.isValid() ? row.center() : QPoint());
}
