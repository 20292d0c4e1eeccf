#pragma once

#include "runtime/Clock.h"
#include "runtime/OneOf.h"

namespace wyndlark::ui {

// A damped oscillator pulled from 0 to 1: `response` is the period of the undamped spring
// (ω₀ = 2π / response) and `dampingFraction` its damping ratio ζ.
struct Spring {
    double response = 0;
    double dampingFraction = 0;

    bool operator==(const Spring&) const = default;
};

// A timing curve over a fixed duration: the cubic Bézier from (0, 0) to (1, 1) through the
// control points (x1, y1) and (x2, y2), read as progress over elapsed time.
struct TimingCurve {
    runtime::Seconds duration{0};
    double x1 = 0;
    double y1 = 0;
    double x2 = 1;
    double y2 = 1;

    bool operator==(const TimingCurve&) const = default;
};

// How a value moves from where it is to where it is sent.
class Animation : public runtime::OneOf<Spring, TimingCurve> {
public:
    using OneOf::OneOf;

    static Animation spring(double response, double dampingFraction);
    static Animation easeInOut(runtime::Seconds duration);
    static Animation easeOut(runtime::Seconds duration);
    // The same speed from start to end, as a fill that shows how long a hold still has to go.
    static Animation linear(runtime::Seconds duration);

    // How far the value has come after `elapsed`: 0 at the start, 1 at the end; a spring may
    // overshoot on the way.
    [[nodiscard]] double progress(runtime::Seconds elapsed) const;
    // When the value may be put at its end: a curve's duration, or the moment after which a
    // spring stays within a thousandth of the way from its end.
    [[nodiscard]] runtime::Seconds settlingTime() const;

    // The point of the cubic Bézier (0, 0), (x1, y1), (x2, y2), (1, 1) at parameter t, and the
    // curve's y at a given x (the parameter found by Newton's method, bisection where it stalls).
    [[nodiscard]] static double bezier(double t, double p1, double p2);
    [[nodiscard]] static double curveY(const TimingCurve& curve, double x);
    // 1 − the displacement of the spring at time t.
    [[nodiscard]] static double springProgress(const Spring& spring, double t);
};

// The animations every view shares.
struct Motion {
    // Expanding, showing and most changes of state.
    [[nodiscard]] static Animation base() { return Animation::spring(0.35, 0.72); }
    // Small, frequent selections: a picker's thumb, the status mark's hover.
    [[nodiscard]] static Animation snappy() { return Animation::spring(0.25, 0.6); }
    // In place of the springs while Reduce Motion is on.
    [[nodiscard]] static Animation reduced() {
        return Animation::easeInOut(runtime::Seconds(0.15));
    }
    // Folding the status item's time boxes away.
    [[nodiscard]] static Animation collapse() {
        return Animation::easeInOut(runtime::Seconds(0.32));
    }
    [[nodiscard]] static Animation reducedCollapse() {
        return Animation::easeInOut(runtime::Seconds(0.2));
    }
    // `base`, or `reduced` under Reduce Motion.
    [[nodiscard]] static Animation baseOrReduced(bool reduceMotion) {
        return reduceMotion ? reduced() : base();
    }
};

} // namespace wyndlark::ui
