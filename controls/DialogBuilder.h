#pragma once

#include <QHash>
#include <QRect>

class QFont;
class QWidget;

namespace res {
struct DialogTemplate;
}

// Turns a dialog template into widgets. Dialog units become pixels through the
// template font's metrics, as dialog templates always did: one horizontal unit is a
// quarter of the average character width, one vertical unit an eighth of the height.
class DialogUnits
{
public:
    explicit DialogUnits(const QFont& font);

    [[nodiscard]] int X(int units) const { return (units * m_baseX + 2) / 4; }
    [[nodiscard]] int Y(int units) const { return (units * m_baseY + 4) / 8; }
    [[nodiscard]] QRect Rect(int x, int y, int width, int height) const;

private:
    int m_baseX;
    int m_baseY;
};

// The template's controls, created as children of the parent at their places, keyed by
// control id (labels have none and are not listed). Each control's objectName is
// "ctl<id>". The parent gets the template's font and size, and a dialog its caption.
QHash<int, QWidget*> BuildDialog(const res::DialogTemplate& dialogTemplate, QWidget* parent);
