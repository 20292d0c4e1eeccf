/*
 * Moves animated values toward their targets on frames scheduled by a clock. animate records a run
 * (start value, target, animation, start time) and links the value to its animator. step fires
 * once per frame, sets each value from its animation's progress and drops runs that have settled.
 * scheduleFrame keeps at most one frame pending, and only while runs remain. A value and its
 * animator point at each other, so each destructor clears the other's link.
 */
#include "app/ui/brand/Animator.h"

#include "runtime/MainThread.h"

#include <algorithm>

namespace wyndlark::ui {

AnimatedValue::AnimatedValue(QString name, double value, std::function<void()> onChange)
    : m_name(std::move(name))
    , m_value(value)
    , m_target(value)
    , m_onChange(std::move(onChange)) {}

// Drops its run so that a later frame never touches a destroyed value.
AnimatedValue::~AnimatedValue() {
    if (m_animator != nullptr) {
        m_animator->forget(*this);
    }
}

void AnimatedValue::set(double value) {
    if (value == m_value) {
        return;
    }
    m_value = value;
    if (m_onChange) {
        m_onChange();
    }
}

Animator::Animator(runtime::Clock& clock, Pace pace)
    : m_clock(clock)
    , m_pace(pace) {}

// Unlinks every value still moving, so their destructors never reach back into a destroyed
// animator.
Animator::~Animator() {
    if (m_frame) {
        m_clock.cancel(*m_frame);
    }
    for (Run& run : m_runs) {
        run.value->m_animator = nullptr;
    }
}

Animator& Animator::live() {
    // Never destroyed: views owned by static objects may still send values as the process ends.
    static auto* animator = new Animator(runtime::Clock::live());
    return *animator;
}

void Animator::setRecorderForTesting(std::function<void(const Change&)> recorder) {
    m_recorder = std::move(recorder);
}

void Animator::animate(AnimatedValue& value, double target,
                       const std::optional<Animation>& animation) {
    runtime::assertMainThread();
    // A value resting at 1 and sent to 1 stops here and records nothing; one still moving toward 1
    // goes on and restarts its run from where it stands.
    if (target == value.m_target && !value.isMoving() && target == value.m_value) {
        return;
    }
    if (m_recorder) {
        m_recorder(Change{value.name(), target, animation});
    }
    // Ends any current run, on whichever animator holds it, so the new run starts from the present
    // m_value.
    forget(value);
    value.m_target = target;
    // Instant pace and a zero settling time both land the value at once, the same as passing no
    // animation.
    if (!animation || m_pace == Pace::instant || animation->settlingTime().count() <= 0) {
        value.set(target);
        return;
    }
    m_runs.push_back(Run{&value, value.m_value, target, *animation, m_clock.monotonicNow()});
    value.m_animator = this;
    scheduleFrame();
}

void Animator::forget(AnimatedValue& value) {
    // The value may be moving on another animator: that one lets go of it.
    Animator* mover = value.m_animator;
    if (mover == nullptr) {
        return;
    }
    value.m_animator = nullptr;
    std::erase_if(mover->m_runs, [&value](const Run& run) { return run.value == &value; });
}

void Animator::scheduleFrame() {
    // Keeps at most one frame pending; with no runs, the frames stop.
    if (m_frame || m_runs.empty()) {
        return;
    }
    m_frame = m_clock.schedule(kFrame, [this] {
        m_frame.reset();
        step();
    });
}

void Animator::step() {
    const runtime::MonoTime now = m_clock.monotonicNow();
    // A value's owner may send values from its change handler: work on a copy of the runs and
    // look each one up again before touching it.
    const std::vector<Run> runs = m_runs;
    for (const Run& run : runs) {
        const auto current = std::find_if(m_runs.begin(), m_runs.end(), [&run](const Run& r) {
            // A run that a change handler earlier in this loop removed or replaced no longer
            // matches and is skipped.
            return r.value == run.value && r.start == run.start && r.to == run.to;
        });
        if (current == m_runs.end()) {
            continue;
        }
        AnimatedValue* value = current->value;
        const runtime::Seconds elapsed = now - run.start;
        if (elapsed >= run.animation.settlingTime()) {
            // Unlinked before it is set, so the change handler already sees isMoving() as false.
            forget(*value);
            value->set(run.to);
            continue;
        }
        // From 0 to 10 at progress 0.3, the value is set to 3.
        value->set(run.from + (run.to - run.from) * run.animation.progress(elapsed));
    }
    scheduleFrame();
}

} // namespace wyndlark::ui
