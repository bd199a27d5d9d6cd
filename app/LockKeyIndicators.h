#pragma once

#include <QObject>
#include <optional>

class QLabel;
class QTimer;

struct LockKeyState
{
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

// The keyboard's lock-key state where the platform lets us read it (X11), else nothing.
[[nodiscard]] std::optional<LockKeyState> ReadLockKeys();

// Keeps the status bar's three indicator panes ("大写", "数字", "滚动") in step with the lock
// keys, checking a few times a second as the framework did while idle.
class LockKeyIndicators : public QObject
{
    Q_OBJECT

public:
    LockKeyIndicators(QLabel* caps, QLabel* num, QLabel* scroll, QObject* parent);

    void Refresh();

private:
    QLabel* m_caps;
    QLabel* m_num;
    QLabel* m_scroll;
    QTimer* m_timer;
};
