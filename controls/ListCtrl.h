#pragma once

#include <QTableWidget>

// A report-style list: columns with headers, rows of texts, grid lines, whole-row
// selection, several rows selectable. It keeps the selection mark: the row where the
// user's latest selection began. A click or a keyboard move sets it, extending with
// Shift leaves it, removing all rows resets it to -1. The context menu is asked for by the
// mouse or the keyboard (customContextMenuRequested).
class ListCtrl : public QTableWidget
{
    Q_OBJECT

public:
    explicit ListCtrl(QWidget* parent = nullptr);

    int InsertColumn(int column, const QString& heading);
    void DeleteColumn(int column);
    void SetColumnWidth(int column, int width);
    int InsertItem(int row, const QString& text);
    void SetItemText(int row, int column, const QString& text);
    [[nodiscard]] QString GetItemText(int row, int column) const;
    void DeleteAllItems();
    [[nodiscard]] int GetItemCount() const { return rowCount(); }
    [[nodiscard]] int GetSelectionMark() const { return m_selectionMark; }

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // The Menu key and Shift+F10 open the row's menu as a right click does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_selectionMark = -1;
};
