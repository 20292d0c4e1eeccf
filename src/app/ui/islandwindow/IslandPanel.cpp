#include "app/ui/islandwindow/IslandPanel.h"

#include "runtime/MainThread.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

namespace wyndlark::ui {

IslandPanel::IslandPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::NoDropShadowWindowHint) {
    runtime::assertMainThread();
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The handle exists from the start, so its flags can be set before it is first shown.
    create();
    applyHandleFlags();
    // Secondary clicks reach the widget under the pointer first; the panel sees them before it.
    qApp->installEventFilter(this);
}

IslandPanel::~IslandPanel() = default;

void IslandPanel::setAcceptsKey(bool accepts) {
    if (accepts != m_acceptsKey) {
        m_acceptsKey = accepts;
        applyHandleFlags();
    }
}

void IslandPanel::setIgnoresMouse(bool ignores) {
    if (ignores != m_ignoresMouse) {
        m_ignoresMouse = ignores;
        applyHandleFlags();
    }
}

void IslandPanel::orderFront() {
    if (!isVisible()) {
        show();
    }
    // The offscreen platform of headless runs keeps no stacking order to raise in.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        raise();
    }
}

void IslandPanel::applyHandleFlags() {
    QWindow* handle = windowHandle();
    if (!handle) {
        return;
    }
    handle->setFlag(Qt::WindowDoesNotAcceptFocus, !m_acceptsKey);
    handle->setFlag(Qt::WindowTransparentForInput, m_ignoresMouse);
}

bool IslandPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress || !m_onSecondaryClick) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) {
        return false;
    }
    const auto* press = static_cast<QMouseEvent*>(event);
    const bool secondary =
        press->button() == Qt::RightButton ||
        (press->button() == Qt::LeftButton && (press->modifiers() & Qt::ControlModifier));
    return secondary && m_onSecondaryClick();
}

} // namespace wyndlark::ui
