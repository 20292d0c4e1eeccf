#pragma once

#include "app/ui/brand/Motion.h"
#include "runtime/Clock.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace wyndlark::ui {

class Animator;

// A number a view draws from (an opacity, a knob's offset, a scale), moved by an animator. It
// tells its owner after every change, so that the owner can repaint. Main thread only.
class AnimatedValue {
public:
    AnimatedValue(QString name, double value, std::function<void()> onChange = {});
    ~AnimatedValue();
    AnimatedValue(const AnimatedValue&) = delete;
    AnimatedValue& operator=(const AnimatedValue&) = delete;

    [[nodiscard]] const QString& name() const { return m_name; }
    // Where it stands now.
    [[nodiscard]] double value() const { return m_value; }
    // Where it was last sent.
    [[nodiscard]] double target() const { return m_target; }
    [[nodiscard]] bool isMoving() const { return m_animator != nullptr; }

private:
    friend class Animator;
    void set(double value);

    QString m_name;
    double m_value;
    double m_target;
    std::function<void()> m_onChange;
    Animator* m_animator = nullptr;
};

// Moves animated values on frames timed by a clock: every 1/60 s of the clock's monotonic time it
// sets each moving value to where its animation puts it, until the animation settles. A manual
// clock therefore steps views frame by frame, which a toolkit timer would not. Main thread only.
class Animator {
public:
    enum class Pace {
        frames,  // values move frame by frame
        instant, // every value lands at once, as a test that looks only at the end wants
    };

    static constexpr runtime::Seconds kFrame{1.0 / 60.0};

    explicit Animator(runtime::Clock& clock, Pace pace = Pace::frames);
    ~Animator();
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    // The views' animator on the live clock.
    [[nodiscard]] static Animator& live();

    // Sends `value` to `target` with `animation`, or at once without one. A value already moving
    // starts its new animation from where it stands; a value sent where it already is and not
    // moving changes nothing.
    void animate(AnimatedValue& value, double target, const std::optional<Animation>& animation);
    // Puts `value` at `target` at once, ending any animation of it.
    void set(AnimatedValue& value, double target) { animate(value, target, std::nullopt); }

    // One change asked of the animator, as a test records it.
    struct Change {
        QString value;
        double target = 0;
        std::optional<Animation> animation;
    };
    void setRecorderForTesting(std::function<void(const Change&)> recorder);

private:
    friend class AnimatedValue;

    struct Run {
        AnimatedValue* value;
        double from;
        double to;
        Animation animation;
        runtime::MonoTime start;
    };

    void forget(AnimatedValue& value);
    void step();
    void scheduleFrame();

    runtime::Clock& m_clock;
    Pace m_pace;
    std::vector<Run> m_runs;
    std::optional<runtime::TimerId> m_frame;
    std::function<void(const Change&)> m_recorder;
};

} // namespace wyndlark::ui
