/*
 * Tracks one press at a time: it starts the fill, the swell and a timer, and then either the timer
 * fires the action or a release or a long move abandons the hold. m_holding is true only while a
 * hold runs; m_pressed stays true until the pointer goes up.
 */
#include "app/ui/components/HoldToEndButtonModel.h"

#include <cmath>

namespace wyndlark::ui {

HoldToEndButtonModel::HoldToEndButtonModel(runtime::Clock& clock, Animator& animator,
                                           bool reduceMotion, std::function<void()> action,
                                           std::function<void()> onChange)
    : m_clock(clock)
    , m_animator(animator)
    , m_reduceMotion(reduceMotion)
    , m_action(std::move(action))
    , m_progress(QStringLiteral("progress"), 0, onChange)
    , m_scale(QStringLiteral("scale"), 1, onChange) {}

HoldToEndButtonModel::~HoldToEndButtonModel() {
    cancelHoldTask();
}

void HoldToEndButtonModel::dragChanged(QPointF translation) {
    if (!m_pressed) {
        m_pressed = true;
        begin();
    } else if (m_holding && std::hypot(translation.x(), translation.y()) > kCancelDistance) {
        release();
    }
}

void HoldToEndButtonModel::dragEnded() {
    m_pressed = false;
    // After a fire or an abandoned hold there is nothing left to release.
    if (m_holding) {
        release();
    }
}

void HoldToEndButtonModel::activate() {
    if (m_action) {
        m_action();
    }
}

void HoldToEndButtonModel::begin() {
    setHolding(true);
    m_animator.animate(m_progress, 1, Animation::linear(kHoldTime));
    cancelHoldTask();
    // The model cancels the task when it goes, so the task never finds it gone.
    m_holdTask = m_clock.schedule(kHoldTime, [this] {
        // Cleared first so that neither fire nor a later cancel tries to cancel a timer that has
        // already run.
        m_holdTask.reset();
        if (m_holding) {
            fire();
        }
    });
}

void HoldToEndButtonModel::release() {
    cancelHoldTask();
    setHolding(false);
    m_animator.animate(m_progress, 0, springBack());
}

void HoldToEndButtonModel::fire() {
    m_holdTask.reset();
    setHolding(false);
    if (m_action) {
        m_action();
    }
    m_animator.animate(m_progress, 0, springBack());
}

void HoldToEndButtonModel::setHolding(bool holding) {
    m_holding = holding;
    m_animator.animate(m_scale, holding && !m_reduceMotion ? kHeldScale : 1.0, springBack());
}

void HoldToEndButtonModel::cancelHoldTask() {
    if (m_holdTask) {
        m_clock.cancel(*m_holdTask);
        m_holdTask.reset();
    }
}

Animation HoldToEndButtonModel::springBack() const {
    return m_reduceMotion ? Motion::reduced() : Motion::snappy();
}

} // namespace wyndlark::ui
