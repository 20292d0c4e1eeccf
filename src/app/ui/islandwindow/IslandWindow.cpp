/*
 * Shows the island in a panel window under a screen's notch and moves it between the closed, peek
 * and panel modes. Each mode change first grows the window, then updates the model, and after
 * kSettle shrinks it to the exact size and releases a hosted panel that is no longer shown. The
 * coordinator's role and whether another process presents decide how the closed pill looks and
 * whether it takes the pointer. For a follower they also decide whether a bubble shows beside the
 * notch, rechecked on a repeating timer. Nothing is sized until place() has measured a notch, and
 * the destructor cancels every timer whose callback captures this.
 */
#include "app/ui/islandwindow/IslandWindow.h"

#include "app/ui/island/IslandBubbleRoom.h"
#include "app/ui/island/IslandCoordinator.h"
#include "app/ui/islandview/IslandView.h"
#include "app/ui/islandwindow/IslandAccessible.h"
#include "app/ui/islandwindow/IslandBubble.h"
#include "app/ui/islandwindow/IslandBubbleView.h"
#include "app/ui/islandwindow/IslandFrames.h"
#include "app/ui/islandwindow/IslandPanel.h"
#include "app/ui/screens/WindowList.h"
#include "platform/HapticFeedback.h"
#include "runtime/MainThread.h"

#include <QPointer>
#include <QTimer>

namespace wyndlark::ui {

namespace {

// The compact activity's width right of the notch, which followers' bubbles start beyond.
constexpr double kCompactTrailing = 46;

// The path is flattened to a polygon with integer points. Winding fill counts overlapping subpaths
// as inside, so the region covers the path's whole filled area.
QRegion regionOf(const QPainterPath& path) {
    return {path.toFillPolygon().toPolygon(), Qt::WindingFill};
}

} // namespace

IslandWindow::IslandWindow(PanelSource& source, IslandCoordinator& coordinator,
                           runtime::Clock& clock, WindowListing windowList,
                           std::function<void()> onTap, QObject* parent)
    : QObject(parent)
    , m_source(source)
    , m_coordinator(coordinator)
    , m_clock(clock)
    , m_windowList(std::move(windowList))
    , m_panel(std::make_unique<IslandPanel>())
    , m_onTap(std::move(onTap)) {
    runtime::assertMainThread();
    IslandAccessible::install();
    // The view is a child of the panel and draws from the shared model, so m_panel must exist
    // before this line.
    m_view = new IslandView(m_model, m_source, m_clock, m_panel.get());
    // The view, the coordinator, the panel and the bubble may call these callbacks after the
    // window is gone, so each one checks the guarded pointer first.
    QPointer<IslandWindow> self(this);
    m_view->setOnTap([self] {
        if (self) {
            self->m_onTap();
        }
    });
    connect(m_view, &IslandView::outlineChanged, this, &IslandWindow::updateOutline);
    // This sets an outline once now, because outlineChanged only reports later changes.
    updateOutline();
    // Both model signals go to modelChanged, which folds any number of them in one event-loop turn
    // into a single update.
    connect(&m_model, &IslandModel::pointerInsideChanged, this, &IslandWindow::modelChanged);
    connect(&m_model, &IslandModel::panelHeightChanged, this, &IslandWindow::modelChanged);
    m_coordinator.setOnChange([self] {
        if (self) {
            self->coordinationChanged();
        }
    });
    // The hosted panel takes its own secondary clicks; anywhere else they open the menu.
    m_panel->setOnSecondaryClick([self] {
        // Returning false leaves the click to the hosted panel in panel mode. Returning true means
        // the click was used to open the menu.
        if (!self || self->m_model.mode() == Mode::panel) {
            return false;
        }
        self->m_onSecondaryClick();
        return true;
    });
    // The row timer reschedules itself on every run until the destructor cancels it.
    scheduleRow();
}

IslandWindow::~IslandWindow() {
    // The coordinator outlives the window, so its callback is replaced with a no-op. The timers
    // are cancelled because their lambdas capture a raw this.
    m_coordinator.setOnChange([] {});
    cancel(m_shrink);
    cancel(m_dropPanel);
    cancel(m_row);
}

// Resetting the optional makes a second cancel, or a cancel of a timer that has already fired, do
// nothing.
void IslandWindow::cancel(std::optional<runtime::TimerId>& timer) {
    if (timer) {
        m_clock.cancel(*timer);
        timer.reset();
    }
}

void IslandWindow::place(const Screen& screen, const ScreenSpace& space) {
    const NotchGeometry geometry = NotchGeometry::measure(screen);
    // The same measured notch and the same space return early, with no reordering and no bubble
    // update.
    if (m_geometry == geometry && m_space == space) {
        return;
    }
    m_geometry = geometry;
    m_space = space;
    // The notch goes into the model first, because updateCompact and updateFrame read it.
    // updateFrame(true) also cancels any pending shrink.
    m_model.setNotch(geometry.size);
    updateCompact();
    updateFrame(true);
    updateMouse();
    m_panel->orderFront();
    updateBubble();
}

void IslandWindow::peek() {
    if (m_model.mode() == Mode::panel) {
        return;
    }
    // There is a haptic only when leaving closed. Going from peek to peek just sets the same mode
    // again.
    if (m_model.mode() == Mode::closed) {
        platform::HapticFeedback::perform(
            QString::fromLatin1(platform::HapticFeedback::kLevelChange), m_clock.now());
    }
    set(Mode::peek);
}

void IslandWindow::open(QWidget* panel) {
    // The panel is set before the mode changes, so the view has its content when the window grows
    // and the opening animation starts.
    m_view->setPanel(panel);
    platform::HapticFeedback::perform(QString::fromLatin1(platform::HapticFeedback::kLevelChange),
                                      m_clock.now());
    set(Mode::panel);
    // Only an open panel takes keystrokes.
    m_panel->setAcceptsKey(true);
    m_panel->activateWindow();
}

void IslandWindow::close() {
    if (m_model.mode() == Mode::closed) {
        return;
    }
    set(Mode::closed);
    m_panel->setAcceptsKey(false);
    // The hide-and-reorder happens only when the panel holds focus: the window gives up focus
    // while the closed pill stays on screen.
    if (m_panel->isActiveWindow()) {
        // Out and straight back: the focus goes while the closed pill stays.
        m_panel->hide();
        m_panel->orderFront();
    }
}

void IslandWindow::recheckPointer(const QPoint& global) {
    // A window that lets the pointer through has nothing under it.
    const bool reachable = m_panel->isVisible() && !m_panel->ignoresMouse();
    // A hidden panel, or one that lets clicks through, reports no position, so the view treats the
    // pointer as outside. The bubble always gets the position.
    m_view->pointerAt(reachable ? std::optional(global) : std::nullopt);
    if (m_bubble) {
        m_bubble->view().pointerAt(global);
    }
}

void IslandWindow::set(Mode mode) {
    const Mode old = m_model.mode();
    // Moving to a larger mode, such as closed to panel, sizes the frame for the target mode before
    // the model changes. Moving to a smaller one keeps the frame until scheduleShrink fires
    // kSettle later.
    if (old < mode) {
        // The window grows first, so the view's opening animation is never clipped.
        updateFrame(true, mode);
        // The view is resized and painted at once, so the first animated frame already has the
        // larger window.
        m_view->resize(m_panel->size());
        m_panel->repaint();
    }
    m_model.setMode(mode);
    if (mode != Mode::closed) {
        m_panel->orderFront();
    }
    updateMouse();
    // Peers see this flag as otherPresenting and yield their own island through
    // coordinationChanged.
    m_coordinator.setPresenting(mode != Mode::closed);
    updateBubble();
    // This runs on every change. After growing, it trims the frame to the mode's exact size once
    // the animation has settled.
    scheduleShrink();
    // Cancelling here means a quick reopen within kSettle never loses its panel to an earlier
    // timer.
    cancel(m_dropPanel);
    if (old == Mode::panel && mode != Mode::panel) {
        // The closing animation still shows the panel; it goes once that has played.
        m_dropPanel = m_clock.schedule(kSettle, [this] {
            m_dropPanel.reset();
            if (m_model.mode() != Mode::panel) {
                m_view->setPanel(nullptr);
            }
        });
    }
}

// A growing call cancels a pending shrink, so the shrink cannot undo it. `mode` sizes the frame
// for a mode the model does not hold yet.
void IslandWindow::updateFrame(bool growing, std::optional<Mode> mode) {
    if (growing) {
        cancel(m_shrink);
    }
    if (!m_geometry) {
        return;
    }
    const Mode shown = mode.value_or(m_model.mode());
    QSizeF size =
        IslandFrames::size(shown, m_geometry->size, m_model.compact(), m_model.panelHeight());
    // While growing into peek or panel, the target size goes with the current frame size to
    // IslandFrames::grown. Closed always takes its exact size.
    if (growing && shown != Mode::closed) {
        size = IslandFrames::grown(m_frame.size(), size);
    }
    setFrame(IslandFrames::place(size, *m_geometry));
}

void IslandWindow::setFrame(const QRectF& frame) {
    m_frame = frame;
    // m_frame stays in global coordinates. It is converted to Qt's once here, and the view fills
    // the panel from its origin.
    const QRect qt = m_space.toQt(frame).toRect();
    m_panel->setGeometry(qt);
    m_view->setGeometry(0, 0, qt.width(), qt.height());
}

void IslandWindow::scheduleShrink() {
    cancel(m_shrink);
    m_shrink = m_clock.schedule(kSettle, [this] {
        m_shrink.reset();
        updateFrame(false);
    });
}

void IslandWindow::updateCompact() {
    // Compact needs a notch with width, the leader role, and no other process presenting.
    const bool wanted = m_geometry && m_geometry->size.width() > 0 &&
                        m_coordinator.role() == IslandRole::leader &&
                        !m_coordinator.otherPresenting();
    // The trailing width goes to the coordinator on every call, 46 or 0, even when compact has not
    // changed.
    m_coordinator.setTrailing(wanted ? kCompactTrailing : 0);
    if (m_model.compact() == wanted) {
        return;
    }
    m_model.setCompact(wanted);
    // Outside closed mode the frame is left alone. The next mode change or shrink sizes it with
    // the new flag.
    if (m_model.mode() != Mode::closed) {
        return;
    }
    if (wanted) {
        // Widening happens at once, so the compact content is never clipped.
        updateFrame(true);
    } else {
        // The pill narrows after its animation.
        scheduleShrink();
    }
}

void IslandWindow::updateOutline() {
    // Where the island stands and where it comes to rest: a click aimed at an island that is
    // still growing lands in it, and what shows without a compositor is never cut short.
    m_panel->setOutline(regionOf(m_view->outline()) | regionOf(m_view->settledOutline()));
}

void IslandWindow::updateMouse() {
    // For example, a closed follower, or a closed island with no notch width, lets clicks through,
    // while a closed leader under a notch takes them. Every other mode takes the pointer.
    const bool notched = m_geometry && m_geometry->size.width() > 0;
    m_panel->setIgnoresMouse(m_model.mode() == Mode::closed &&
                             (!notched || m_coordinator.role() != IslandRole::leader));
}

void IslandWindow::coordinationChanged() {
    // While open, another process starting to present makes this one yield: to the owner's handler
    // if one is set, otherwise by closing.
    if (m_coordinator.otherPresenting() && m_model.mode() != Mode::closed) {
        if (m_onYield) {
            m_onYield();
        } else {
            close();
        }
    }
    updateMouse();
    // A leader alone on the notch brings its panel back to the front, in case a peer's window
    // covered it.
    if (m_coordinator.role() == IslandRole::leader && !m_coordinator.otherPresenting() &&
        m_geometry) {
        m_panel->orderFront();
    }
    updateCompact();
    updateBubble();
    // m_onRoleChange defaults to a no-op, so it can always be called here.
    m_onRoleChange();
}

void IslandWindow::updateBubble() {
    if (!m_geometry) {
        return;
    }
    // The room beside the notch is measured from the geometry and the leader's pill width, as the
    // coordinator reports it.
    const IslandBubbleRoom room(*m_geometry, IslandBubbleRoom::kShoulder,
                                m_coordinator.pillTrailing());
    std::optional<int> slot;
    const auto rank = m_coordinator.bubbleSlot();
    // The window list is read only for a follower that could use a slot.
    if (m_coordinator.role() == IslandRole::follower && rank) {
        const std::vector<ListedWindow> windows = m_windowList();
        if (*rank < room.capacity(windows, WindowList::kStatusLayer, m_space.primaryTop())) {
            slot = rank;
        }
    }
    // The bubble shows only with a notch that has width, a slot, a closed island and no other
    // process presenting.
    const bool show = m_geometry->size.width() > 0 && slot && m_model.mode() == Mode::closed &&
                      !m_coordinator.otherPresenting();
    // The bubble is created once, on its first show. After that it is hidden or shown, never
    // destroyed here.
    if (show && !m_bubble) {
        QPointer<IslandWindow> self(this);
        m_bubble = std::make_unique<IslandBubble>(
            [self] {
                if (self) {
                    self->m_onTap();
                }
            },
            [self](bool hovering) {
                if (!self) {
                    return;
                }
                self->m_pointerOnBubble = hovering;
                // Leaving the bubble reports whether the pointer is still over the island.
                self->m_onPointerChange(hovering || self->m_model.pointerInside());
            },
            [self] {
                if (self) {
                    self->m_onSecondaryClick();
                }
            });
    }
    if (!show) {
        // m_pointerOnBubble is cleared whenever the bubble is not to show.
        m_pointerOnBubble = false;
    }
    if (!m_bubble) {
        return;
    }
    // A bubble that hides fades where it stood.
    const QRect frame = m_space.toQt(QRectF(room.square(slot.value_or(0)))).toRect();
    if (show) {
        m_bubble->show(frame, room.diameter());
    } else {
        m_bubble->hide(frame, room.diameter());
    }
}

void IslandWindow::scheduleRow() {
    // The timer may run up to kRowTolerance late. Only a closed follower rechecks, and the timer
    // reschedules every time.
    m_row = m_clock.schedule(kRowPeriod, kRowTolerance, [this] {
        m_row.reset();
        if (m_coordinator.role() == IslandRole::follower && m_model.mode() == Mode::closed) {
            updateBubble();
            m_onRoleChange();
        }
        scheduleRow();
    });
}

void IslandWindow::modelChanged() {
    // The pointer and the panel's height are followed once per turn of the event loop, after the
    // view has finished writing them.
    if (m_modelChangePending) {
        return;
    }
    m_modelChangePending = true;
    QPointer<IslandWindow> self(this);
    // With `this` as context, Qt drops the call if the window is destroyed first. The guarded
    // pointer covers the same case.
    QTimer::singleShot(0, this, [self] {
        if (!self) {
            return;
        }
        self->m_modelChangePending = false;
        self->m_onPointerChange(self->m_model.pointerInside());
        // In panel mode a change in panel height grows the frame now, and the scheduled shrink
        // trims it once the view has settled.
        if (self->m_model.mode() == Mode::panel) {
            self->updateFrame(true);
            self->scheduleShrink();
        }
    });
}

} // namespace wyndlark::ui
