/*
 * Polls the X server on a timer and writes each key's state into its pane. The constructor reads
 * once first and starts the timer only if that works; after that each tick goes through Refresh.
 */
#include "app/LockKeyIndicators.h"

#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTimer>

#include <X11/XKBlib.h>

namespace {

constexpr int RefreshPeriodMs = 250;

bool IndicatorOn(Display* display, const char* name)
{
    // True asks only for an existing atom, so a name the server does not know gives None and
    // counts as off.
    const Atom atom = XInternAtom(display, name, True);
    Bool on = False;
    return atom != None && XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr) &&
           on;
}

void Show(QLabel* pane, bool on, int stringId)
{
    pane->setText(on ? res::LoadText(stringId) : QString());
}

} // namespace

std::optional<LockKeyState> ReadLockKeys()
{
    // Both a missing application object and a platform other than X11 end in a null display, hence
    // no answer.
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) {
        return std::nullopt;
    }
    return LockKeyState{IndicatorOn(display, "Caps Lock"), IndicatorOn(display, "Num Lock"),
                        IndicatorOn(display, "Scroll Lock")};
}

LockKeyIndicators::LockKeyIndicators(QLabel* caps, QLabel* num, QLabel* scroll, QObject* parent)
    : QObject(parent), m_caps(caps), m_num(num), m_scroll(scroll), m_timer(new QTimer(this))
{
    // Without a way to read the keys there is nothing to follow: the panes stay blank.
    if (!ReadLockKeys()) {
        return;
    }
    connect(m_timer, &QTimer::timeout, this, &LockKeyIndicators::Refresh);
    m_timer->start(RefreshPeriodMs);
    Refresh();
}

void LockKeyIndicators::Refresh()
{
    const std::optional<LockKeyState> keys = ReadLockKeys();
    // A read that fails later leaves the panes as last shown.
    if (!keys) {
        return;
    }
    Show(m_caps, keys->caps, res::ID_INDICATOR_CAPS);
    Show(m_num, keys->num, res::ID_INDICATOR_NUM);
    Show(m_scroll, keys->scroll, res::ID_INDICATOR_SCRL);
}
