#include "controls/CCoolBar.h"

#include "controls/CoolBarTitle.h"
#include "resources/ResourceIds.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

// The pane's client area. Its size hint is what gives a docked pane its default
// thickness: QMainWindow sizes a dock from its content's hint.
class CCoolBar::Client : public QWidget
{
public:
    explicit Client(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    void SetHint(const QSize& hint)
    {
        m_hint = hint;
        updateGeometry();
    }
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

CCoolBar::CCoolBar(const QString& title, const QSize& defaultSize, QWidget* frame)
    : QDockWidget(title, frame), m_defaultSize(defaultSize), m_floatingSize(defaultSize)
{
    // Made here, not in the initialiser list: adding a child already sends events to
    // event(), which reads the members above.
    m_title = new CoolBarTitle(this);
    m_client = new Client(this);
    setTitleBarWidget(m_title);
    setWidget(m_client);
    connect(m_title, &CoolBarTitle::CloseClicked, this, &CCoolBar::OnCloseButton);
    connect(this, &QWidget::windowTitleChanged, m_title, qOverload<>(&QWidget::update));
    connect(this, &QDockWidget::dockLocationChanged, this, [this](Qt::DockWidgetArea area) {
        m_area = area;
        UpdateTitleStrip();
    });
    // Queued: the signal comes from inside QDockWidget's own change of window state.
    connect(this, &QDockWidget::topLevelChanged, this, &CCoolBar::UpdateTitleStrip,
            Qt::QueuedConnection);
    UpdateTitleStrip();
}

void CCoolBar::SetChild(QWidget* child)
{
    if (m_child) {
        m_client->layout()->removeWidget(m_child);
    }
    m_child = child;
    if (child) {
        m_client->layout()->addWidget(child);
    }
}

bool CCoolBar::ShowsGripper() const
{
    return !isFloating();
}

QString CCoolBar::DeviceViewTitle()
{
    return tr("设备视图");
}

QString CCoolBar::SystemInfoTitle()
{
    return tr("系统信息");
}

int CCoolBar::ViewCommandOf(const QString& title)
{
    if (title == DeviceViewTitle()) {
        return res::ID_TOGGLE_DEVICE_VIEW;
    }
    if (title == SystemInfoTitle()) {
        return res::ID_TOGGLE_INFO_PANE;
    }
    return 0;
}

void CCoolBar::OnCloseButton()
{
    hide();
    if (const int commandId = ViewCommandOf(windowTitle()); commandId != 0) {
        emit ViewItemUnchecked(commandId);
    }
}

void CCoolBar::UpdateTitleStrip()
{
    // Swapping the title strip while the user still drags the pane would end the drag;
    // wait for the button's release.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        m_updatePending = true;
        return;
    }
    m_updatePending = false;
    const bool floating = isFloating();
    if (floating) {
        // No title widget: the floating window gets the window manager's own frame.
        if (titleBarWidget()) {
            setTitleBarWidget(nullptr);
        }
        if (!m_wasFloating) {
            resize(m_floatingSize);
        }
    } else {
        const bool alongLeft =
            m_area == Qt::TopDockWidgetArea || m_area == Qt::BottomDockWidgetArea;
        setFeatures(features().setFlag(DockWidgetVerticalTitleBar, alongLeft));
        if (titleBarWidget() != m_title) {
            setTitleBarWidget(m_title);
        }
        const QSize strip = m_title->sizeHint();
        m_client->SetHint(
            alongLeft ? QSize(m_defaultSize.width() - strip.width(), m_defaultSize.height())
                      : QSize(m_defaultSize.width(), m_defaultSize.height() - strip.height()));
        m_title->updateGeometry();
        m_title->update();
    }
    m_wasFloating = floating;
}

bool CCoolBar::event(QEvent* event)
{
    const bool handled = QDockWidget::event(event);
    if (m_updatePending && (event->type() == QEvent::MouseButtonRelease ||
                            event->type() == QEvent::NonClientAreaMouseButtonRelease)) {
        QMetaObject::invokeMethod(this, &CCoolBar::UpdateTitleStrip, Qt::QueuedConnection);
    }
    return handled;
}

void CCoolBar::resizeEvent(QResizeEvent* event)
{
    QDockWidget::resizeEvent(event);
    // Keep the user's floating size for the next time the pane floats.
    if (isFloating() && m_wasFloating && !m_updatePending) {
        m_floatingSize = size();
    }
}
