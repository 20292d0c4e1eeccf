#pragma once

#include "app/ui/brand/Animator.h"
#include "runtime/Clock.h"

#include <QPointF>
#include <functional>
#include <optional>

namespace wyndlark::ui {

// The small ring that ends a running session when the pointer stays down on it for 0.6 s: the
// ring fills while held and swells a little, and empties when let go. The clock decides when the
// hold is complete, not the fill. Moving the pointer more than 12 pt abandons the hold until the
// pointer goes up and down again. Assistive technologies act at once. Main thread only.
class HoldToEndButtonModel {
public:
    static constexpr runtime::Seconds kHoldTime{0.6};
    static constexpr double kRingDiameter = 18;
    static constexpr double kLineWidth = 1.6;
    static constexpr double kCancelDistance = 12;
    static constexpr double kHeldScale = 1.12;

    // `onChange` is told after every change of the fill or the scale, so the view can repaint.
    HoldToEndButtonModel(runtime::Clock& clock, Animator& animator, bool reduceMotion,
                         std::function<void()> action, std::function<void()> onChange = {});
    ~HoldToEndButtonModel();
    HoldToEndButtonModel(const HoldToEndButtonModel&) = delete;
    HoldToEndButtonModel& operator=(const HoldToEndButtonModel&) = delete;

    void setReduceMotion(bool reduceMotion) { m_reduceMotion = reduceMotion; }

    // The pointer went down (a translation of zero) or moved, by `translation` from where it
    // went down.
    void dragChanged(QPointF translation);
    // The pointer went up, wherever it is.
    void dragEnded();
    // The accessibility action: runs the action at once and leaves the hold as it is.
    void activate();

    [[nodiscard]] bool pressed() const { return m_pressed; }
    [[nodiscard]] bool holding() const { return m_holding; }
    // 0 to 1 of the ring drawn.
    [[nodiscard]] double progress() const { return m_progress.value(); }
    [[nodiscard]] double scale() const { return m_scale.value(); }

private:
    void begin();
    void release();
    void fire();
    void setHolding(bool holding);
    void cancelHoldTask();
    [[nodiscard]] Animation springBack() const;

    runtime::Clock& m_clock;
    Animator& m_animator;
    bool m_reduceMotion;
    std::function<void()> m_action;
    AnimatedValue m_progress;
    AnimatedValue m_scale;
    bool m_holding = false;
    bool m_pressed = false;
    std::optional<runtime::TimerId> m_holdTask;
};

} // namespace wyndlark::ui
