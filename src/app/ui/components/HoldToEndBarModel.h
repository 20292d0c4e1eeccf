#pragma once

#include "app/ui/brand/Animator.h"
#include "runtime/Clock.h"

#include <functional>
#include <optional>

namespace wyndlark::ui {

// The full-width "Hold to end" bar: the pointer must stay down for 0.6 s, wherever it moves, and
// the bar fills meanwhile. The clock decides when the hold is complete, not the fill. Return,
// Space and assistive technologies act at once. Main thread only.
class HoldToEndBarModel {
public:
    static constexpr runtime::Seconds kHoldTime{0.6};
    static constexpr runtime::Seconds kEaseBack{0.2};

    // `onChange` is told after every change of the fill, so the view can repaint.
    HoldToEndBarModel(runtime::Clock& clock, Animator& animator, bool reduceMotion,
                      std::function<void()> action, std::function<void()> onChange = {});
    ~HoldToEndBarModel();
    HoldToEndBarModel(const HoldToEndBarModel&) = delete;
    HoldToEndBarModel& operator=(const HoldToEndBarModel&) = delete;

    void setReduceMotion(bool reduceMotion) { m_reduceMotion = reduceMotion; }

    // The pointer went down or moved; movement never abandons the hold.
    void dragChanged();
    // The pointer went up, wherever it is.
    void dragEnded();
    // Return, Space or the accessibility action: runs the action at once, the fill untouched.
    void activate();

    [[nodiscard]] bool pressed() const { return m_pressed; }
    // 0 to 1 of the bar filled.
    [[nodiscard]] double progress() const { return m_progress.value(); }

private:
    void begin();
    void cancel();

    runtime::Clock& m_clock;
    Animator& m_animator;
    bool m_reduceMotion;
    std::function<void()> m_action;
    AnimatedValue m_progress;
    bool m_pressed = false;
    // Kept after it ran, until the pointer goes up.
    std::optional<runtime::TimerId> m_holdTask;
};

} // namespace wyndlark::ui
