#include "app/ui/islandwindow/IslandPanel.h"

#include "app/ui/islandwindow/CompositorWatch.h"
#include "app/ui/islandwindow/WindowShapes.h"
#include "runtime/MainThread.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPlatformSurfaceEvent>
#include <QTransform>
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
    if (CompositorWatch* compositor = CompositorWatch::shared()) {
        connect(compositor, &CompositorWatch::activeChanged, this, [this] { applyShapes(); });
    }
    applyShapes();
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
        applyShapes();
    }
}

void IslandPanel::setOutline(std::optional<QRegion> outline) {
    if (outline != m_outline) {
        m_outline = std::move(outline);
        applyShapes();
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
    // On X the input shape does it (applyShapes): the one this flag sets keeps the size the window
    // had when the flag was cleared, and a window that grows after that takes no clicks below it.
    if (!WindowShapes::available()) {
        handle->setFlag(Qt::WindowTransparentForInput, m_ignoresMouse);
    }
}

void IslandPanel::applyShapes() {
    QWindow* handle = windowHandle();
    if (!handle || !handle->handle() || !WindowShapes::available()) {
        return;
    }
    const WId window = handle->winId();
    const CompositorWatch* compositor = CompositorWatch::shared();
    const bool composited = !compositor || compositor->active();
    const double ratio = devicePixelRatioF();
    const auto pixels = [ratio](const QRegion& region) {
        return ratio == 1.0 ? region : QTransform::fromScale(ratio, ratio).map(region);
    };
    Shapes wanted;
    if (m_ignoresMouse) {
        wanted.input = QRegion();
    } else if (m_outline) {
        wanted.input = pixels(*m_outline);
    }
    // A compositor blends the clear margins with what lies below; without one they show black,
    // so only the outline may show.
    if (!composited && m_outline) {
        wanted.bounding = pixels(*m_outline);
    }
    if (m_applied == wanted) {
        return;
    }
    if (!m_applied || m_applied->input != wanted.input) {
        WindowShapes::setInput(window, wanted.input);
    }
    if (!m_applied || m_applied->bounding != wanted.bounding) {
        WindowShapes::setBounding(window, wanted.bounding);
    }
    m_applied = wanted;
}

bool IslandPanel::eventFilter(QObject* watched, QEvent* event) {
    // The window is made anew when it first holds an OpenGL view (the peek's orb), and a new X
    // window starts with no shapes of its own.
    if (event->type() == QEvent::PlatformSurface && watched == windowHandle() &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceCreated) {
        m_applied.reset();
        applyShapes();
        return false;
    }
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
