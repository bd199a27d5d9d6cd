/*
 * Blocks clicks and keys to a main window's widgets while a device call runs, leaving a way to
 * cancel it. Begin stores the cancel function, shows the status bar panel and filters the whole
 * application's events; End undoes this. In between, the filter swallows user input except on the
 * cancel button, and Esc leads to Cancel as the button does. PutOffClose leaves a flag that End
 * turns into a real close.
 */
#include "app/CallModality.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

namespace {

constexpr int BusyBarWidth = 80;

// The input a user acts with; paints, moves, wheels and the window's close still pass.
bool IsUserAction(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}

} // namespace

CallModality::CallModality(QMainWindow* window) : QObject(window), m_window(window)
{
    m_panel = new QWidget;
    m_panel->setObjectName(QStringLiteral("deviceCallPanel"));
    auto* layout = new QHBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    m_progress = new QLabel;
    m_progress->setObjectName(QStringLiteral("deviceCallProgress"));
    auto* busy = new QProgressBar;
    // An equal minimum and maximum make the bar a moving busy indicator, as the call's length is
    // unknown.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(BusyBarWidth);
    m_cancelButton = new QPushButton(tr("取消"));
    m_cancelButton->setObjectName(QStringLiteral("cancelDeviceCall"));
    m_cancelButton->setToolTip(tr("取消搜索 (Esc)"));
    m_cancelButton->setFocusPolicy(Qt::NoFocus);
    connect(m_cancelButton, &QPushButton::clicked, this, &CallModality::Cancel);
    layout->addWidget(m_progress);
    layout->addWidget(busy);
    layout->addWidget(m_cancelButton);
    m_window->statusBar()->addPermanentWidget(m_panel);
    m_panel->hide();
}

CallModality::~CallModality()
{
    qApp->removeEventFilter(this);
}

void CallModality::Begin(const QString& progress, std::function<void()> cancel)
{
    m_running = true;
    m_cancel = std::move(cancel);
    m_progress->setText(progress);
    // An empty function converts to false, so a call without a cancel shows no button.
    m_cancelButton->setVisible(static_cast<bool>(m_cancel));
    m_cancelButton->setEnabled(true);
    m_panel->show();
    qApp->installEventFilter(this);
}

void CallModality::SetProgress(const QString& progress)
{
    m_progress->setText(progress);
}

bool CallModality::End()
{
    qApp->removeEventFilter(this);
    m_running = false;
    m_cancel = nullptr;
    m_panel->hide();
    if (m_closeWhenDone) {
        // Queued, so the command that called End unwinds first; m_running is already false, so
        // PutOffClose will not hold this close back.
        QMetaObject::invokeMethod(m_window, &QWidget::close, Qt::QueuedConnection);
        return false;
    }
    return true;
}

bool CallModality::PutOffClose()
{
    if (!m_running) {
        return false;
    }
    m_closeWhenDone = true;
    m_window->hide();
    Cancel();
    return true;
}

void CallModality::Cancel()
{
    if (m_cancel) {
        // Once: the call may take a moment to notice.
        const std::function<void()> cancel = std::exchange(m_cancel, nullptr);
        m_cancelButton->setEnabled(false);
        cancel();
    }
}

bool CallModality::InWindow(const QObject* object) const
{
    // Dialogs parented to the window count as inside it; a widget with no parent chain to it keeps
    // its input.
    for (; object; object = object->parent()) {
        if (object == m_window) {
            return true;
        }
    }
    return false;
}

bool CallModality::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_running || !IsUserAction(event->type()) || !watched->isWidgetType() ||
        !InWindow(watched)) {
        return QObject::eventFilter(watched, event);
    }
    if (watched == m_cancelButton) {
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Cancel();
    }
    // True stops the event here, Esc included, so it never reaches the widget.
    return true;
}
