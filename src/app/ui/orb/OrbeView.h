#pragma once

#include "app/ui/orb/OrbPhase.h"
#include "app/ui/orb/OrbeFrameClock.h"
#include "app/ui/orb/OrbeState.h"
#include "runtime/Clock.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <optional>

class QWindow;

namespace wyndlark::ui {

class LookEnvironment;
class OrbeMotor;

// The orb's aura: decides when it animates and how often, steps its state on frames timed by the
// clock and paints what the shared GL objects draw of it. Without them it paints nothing. It
// takes no pointer events. Main thread only.
class OrbeView final : public QWidget {
    Q_OBJECT

public:
    // `motor` may be null: then the view stays empty.
    OrbeView(runtime::Clock& clock, OrbeMotor* motor, QWidget* parent = nullptr);
    ~OrbeView() override;

    // The inputs, as the orb feeds them (see OrbeAura for the order).
    void setClaro(bool claro);
    void setTextCount(int count);
    void setPausedWhenIdle(bool paused);
    // Decides again whether the aura animates and at which rate.
    void updateClock();
    void setPhase(OrbPhase phase);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool reduceMotion() const;
    [[nodiscard]] OrbeFrameClock::Visibility visibility() const;
    void watchWindow();
    // Follows the changes of the look it reads.
    void watchLook();
    void scheduleFrame();
    void frame();
    // A paused aura shows the look it settles on, redrawn once.
    void repaintIfPaused();

    runtime::Clock& m_clock;
    OrbeMotor* m_motor;
    OrbeState m_state;
    OrbeFrameClock m_frames;
    bool m_pausedWhenIdle = false;
    int m_framesPerSecond = 20;
    std::optional<runtime::TimerId> m_timer;
    QPointer<QWindow> m_window;
    QPointer<LookEnvironment> m_look;
    QMetaObject::Connection m_lookChanged;
    // The last frame drawn and what it was drawn from: a repaint of the views around a resting
    // aura reuses it instead of drawing it again.
    OrbeUniforms m_drawnFrom{};
    QImage m_drawn;
};

} // namespace wyndlark::ui
