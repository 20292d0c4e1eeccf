/*
 * Drives the aura widget. Shows, hides, resizes, window exposure and look changes all go through
 * updateClock(). That method asks OrbeFrameClock whether to pause and at what rate, then starts or
 * stops a single pending timer on the clock. Each timer tick takes a step length from the frame
 * clock, advances OrbeState, repaints and schedules the next tick. Painting renders the state's
 * parameter block through the motor into a cached image, which is drawn again without rendering
 * while the block is unchanged.
 */
#include "app/ui/orb/OrbeView.h"

#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/orb/OrbeMotor.h"

#include <QEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace wyndlark::ui {

// The state is built with Reduce Motion as it is at construction, which decides whether it starts
// already revealed.
OrbeView::OrbeView(runtime::Clock& clock, OrbeMotor* motor, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_motor(motor)
    , m_state(LookEnvironment::lookOf(*this).reduceMotion) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

OrbeView::~OrbeView() {
    // The pending callback captures this, so it is cancelled before the view goes away.
    if (m_timer) {
        m_clock.cancel(*m_timer);
    }
}

void OrbeView::setClaro(bool claro) {
    if (m_state.setClaro(claro)) {
        repaintIfPaused();
    }
}

void OrbeView::setTextCount(int count) {
    // No repaint is asked for: the impulse only shows through frames that step the state.
    m_state.setTextCount(count);
}

void OrbeView::setPausedWhenIdle(bool paused) {
    // The new setting is only applied at the next updateClock().
    m_pausedWhenIdle = paused;
}

void OrbeView::setPhase(OrbPhase phase) {
    if (m_state.setPhase(phase)) {
        // The phase decides both whether the aura pauses and its frame rate, so both are decided
        // again.
        updateClock();
    }
}

bool OrbeView::reduceMotion() const {
    return LookEnvironment::lookOf(*this).reduceMotion;
}

OrbeFrameClock::Visibility OrbeView::visibility() const {
    const QWidget* top = window();
    const QWindow* handle = top->windowHandle();
    // inWindow needs a native window handle and a visible top-level window; exposed is false
    // without a handle.
    return {.inWindow = handle != nullptr && top->isVisible(),
            .hidden = !isVisible(),
            .exposed = handle != nullptr && handle->isExposed()};
}

void OrbeView::updateClock() {
    if (m_motor == nullptr) {
        return;
    }
    const bool reduced = reduceMotion();
    const bool paused =
        OrbeFrameClock::shouldPause(visibility(), m_state.phase(), m_pausedWhenIdle, reduced);
    // The rate depends on the smaller side in points. It is stored for the next scheduleFrame(),
    // and a timer already pending keeps its own delay.
    m_framesPerSecond =
        OrbeFrameClock::framesPerSecond(m_state.phase(), reduced, std::min(width(), height()));
    // The timer is only started or stopped when the pause state actually changes, as reported by
    // setPaused().
    if (m_frames.setPaused(paused)) {
        if (paused && m_timer) {
            m_clock.cancel(*m_timer);
            m_timer.reset();
        }
        if (!paused) {
            scheduleFrame();
        }
    }
    repaintIfPaused();
}

void OrbeView::scheduleFrame() {
    if (m_timer) {
        return;
    }
    // At 20 frames per second, the delay is 0.05 s.
    m_timer = m_clock.schedule(runtime::Seconds(1.0 / m_framesPerSecond), [this] {
        // Cleared before frame() runs, so that frame()'s own scheduleFrame() is not blocked by the
        // finished timer.
        m_timer.reset();
        frame();
    });
}

void OrbeView::frame() {
    // When the frame clock yields no step, nothing is scheduled and the chain of frames stops
    // until updateClock() restarts it.
    if (const auto step = m_frames.frame(m_clock.monotonicNow())) {
        // Reduce Motion is read at every frame, not only when the clock is decided again.
        m_state.step(*step, reduceMotion());
        update();
        scheduleFrame();
    }
}

void OrbeView::repaintIfPaused() {
    // A hidden aura draws nothing, so it keeps its entrance until it shows.
    if (m_motor == nullptr || !m_frames.paused() || !visibility().inWindow || !isVisible() ||
        width() <= 0 || height() <= 0) {
        return;
    }
    m_state.settle();
    update();
}

void OrbeView::paintEvent(QPaintEvent*) {
    if (m_motor == nullptr) {
        return;
    }
    QPainter painter(this);
    // Drawn at the pixel size of what it is painted on, so a grab at another ratio stays sharp.
    const double ratio = painter.device()->devicePixelRatioF();
    // For example, 26 points at a ratio of 2 gives 52 pixels.
    const QSize pixels(static_cast<int>(std::lround(width() * ratio)),
                       static_cast<int>(std::lround(height() * ratio)));
    const OrbeUniforms uniforms =
        m_state.uniforms(pixels.width(), pixels.height(), std::min(width(), height()));
    // The block holds the pixel size, so a resize also invalidates the cache. A null result from
    // render is retried on the next paint.
    if (m_drawn.isNull() || uniforms != m_drawnFrom || m_drawn.devicePixelRatio() != ratio) {
        m_drawn = m_motor->render(uniforms, pixels);
        m_drawn.setDevicePixelRatio(ratio);
        m_drawnFrom = uniforms;
    }
    if (!m_drawn.isNull()) {
        painter.drawImage(QPointF(0, 0), m_drawn);
    }
}

void OrbeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The smaller side feeds the frame rate, and a zero size blocks the paused repaint.
    updateClock();
}

void OrbeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Re-hooked at each show, because the window handle and the look environment can differ after
    // reparenting.
    watchWindow();
    watchLook();
    updateClock();
}

void OrbeView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateClock();
}

void OrbeView::watchWindow() {
    QWindow* handle = window()->windowHandle();
    if (handle == m_window) {
        return;
    }
    // QPointer turns a destroyed window into null, so only a live one is unhooked.
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    m_window = handle;
    if (m_window) {
        m_window->installEventFilter(this);
    }
}

void OrbeView::watchLook() {
    LookEnvironment* environment = &LookEnvironment::of(*this);
    if (environment == m_look) {
        return;
    }
    disconnect(m_lookChanged);
    m_look = environment;
    // Reduce Motion turned on or off decides again whether the aura rests and how often it
    // draws, at once rather than at its next show or resize.
    m_lookChanged = connect(environment, &LookEnvironment::changed, this, &OrbeView::updateClock);
}

bool OrbeView::eventFilter(QObject* watched, QEvent* event) {
    // Covered, uncovered, minimised or moved off screen: the window's exposure changed.
    if (watched == m_window && event->type() == QEvent::Expose) {
        updateClock();
    }
    // The event is passed on, not consumed.
    return QWidget::eventFilter(watched, event);
}

} // namespace wyndlark::ui
