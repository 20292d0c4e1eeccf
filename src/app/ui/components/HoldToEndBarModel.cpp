/*
 * Runs the action once the pointer has stayed down for the hold time, animating the fill from 0 to
 * 1 meanwhile; a release cancels the pending timer and brings the fill back to empty.
 */
#include "app/ui/components/HoldToEndBarModel.h"

namespace wyndlark::ui {

HoldToEndBarModel::HoldToEndBarModel(runtime::Clock& clock, Animator& animator, bool reduceMotion,
                                     std::function<void()> action, std::function<void()> onChange)
    : m_clock(clock)
    , m_animator(animator)
    , m_reduceMotion(reduceMotion)
    , m_action(std::move(action))
    , m_progress(QStringLiteral("progress"), 0, std::move(onChange)) {}

HoldToEndBarModel::~HoldToEndBarModel() {
    if (m_holdTask) {
        m_clock.cancel(*m_holdTask);
    }
}

void HoldToEndBarModel::dragChanged() {
    // Only the first call of a press begins; later moves leave the hold running.
    if (!m_pressed) {
        m_pressed = true;
        begin();
    }
}

void HoldToEndBarModel::dragEnded() {
    m_pressed = false;
    cancel();
}

void HoldToEndBarModel::activate() {
    if (m_action) {
        m_action();
    }
}

void HoldToEndBarModel::begin() {
    m_animator.animate(m_progress, 1, Animation::linear(kHoldTime));
    // Only a press begins, and every release cancelled the task before; the model cancels it when
    // it goes, so the task never finds it gone.
    m_holdTask = m_clock.schedule(kHoldTime, [this] {
        if (m_action) {
            m_action();
        }
        // After the action the fill is set straight to 0 rather than animated back.
        m_animator.set(m_progress, 0);
    });
}

void HoldToEndBarModel::cancel() {
    if (m_holdTask) {
        m_clock.cancel(*m_holdTask);
        m_holdTask.reset();
    }
    // Under Reduce Motion no animation is passed; otherwise a 0.2 s ease-out back to empty.
    m_animator.animate(m_progress, 0,
                       m_reduceMotion ? std::nullopt
                                      : std::optional<Animation>(Animation::easeOut(kEaseBack)));
}

} // namespace wyndlark::ui
