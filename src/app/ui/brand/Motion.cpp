/*
 * Defines two kinds of Animation. A spring is given by its response, the undamped period in
 * seconds, and its damping fraction. A timing curve is a cubic curve with fixed control points,
 * stretched over a duration. progress maps elapsed time to a fraction of the way, 0 at the start
 * and 1 at the end. settlingTime tells the animator when to stop, and the two agree, since
 * progress returns exactly 1 once settlingTime has passed.
 */
#include "app/ui/brand/Motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wyndlark::ui {

namespace {

// How close to its end a spring must stay to count as settled, as a fraction of its way.
constexpr double kSettled = 0.001;

} // namespace

Animation Animation::spring(double response, double dampingFraction) {
    return Spring{response, dampingFraction};
}

Animation Animation::easeInOut(runtime::Seconds duration) {
    // Control points (0.42, 0) and (0.58, 1): slow at both ends and fastest in the middle.
    return TimingCurve{duration, 0.42, 0, 0.58, 1};
}

Animation Animation::easeOut(runtime::Seconds duration) {
    return TimingCurve{duration, 0, 0, 0.58, 1};
}

Animation Animation::linear(runtime::Seconds duration) {
    return TimingCurve{duration, 0, 0, 1, 1};
}

// One coordinate of a cubic Bézier whose ends are fixed at 0 and 1, with inner control points p1
// and p2. For example, t 0.5 with 0.42 and 0.58 gives 0.1575 + 0.2175 + 0.125 = 0.5.
double Animation::bezier(double t, double p1, double p2) {
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

double Animation::curveY(const TimingCurve& curve, double x) {
    if (x <= 0) {
        return 0;
    }
    if (x >= 1) {
        return 1;
    }
    // Newton's method solves x(t) = x from the guess t = x, for at most 8 steps, and stops once
    // the error is under 1e-9.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(t, curve.x1, curve.x2) - x;
        if (std::abs(error) < 1e-9) {
            return bezier(t, curve.y1, curve.y2);
        }
        const double u = 1 - t;
        const double slope =
            3 * u * u * curve.x1 + 6 * u * t * (curve.x2 - curve.x1) + 3 * t * t * (1 - curve.x2);
        // A near-flat slope would throw the Newton step far off, so bisection takes over.
        if (std::abs(slope) < 1e-6) {
            break;
        }
        t = std::clamp(t - error / slope, 0.0, 1.0);
    }
    // x grows with t on every timing curve (its control points lie within 0…1 across).
    double low = 0;
    double high = 1;
    t = x;
    // 60 halvings narrow the interval to under 1e-18, finer than a double can tell apart near 1.
    for (int i = 0; i < 60; ++i) {
        t = (low + high) / 2;
        (bezier(t, curve.x1, curve.x2) < x ? low : high) = t;
    }
    return bezier(t, curve.y1, curve.y2);
}

double Animation::springProgress(const Spring& spring, double t) {
    // Response 0.5 s gives an omega of about 12.57 rad/s.
    const double omega = 2 * std::numbers::pi / spring.response;
    const double zeta = spring.dampingFraction;
    const double decay = std::exp(-zeta * omega * t);
    // Underdamped: progress overshoots 1 and swings around it as it decays, so the animated value
    // passes its target on the way.
    if (zeta < 1) {
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        return 1 - decay * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
    }
    // Only an exact 1 takes this branch; a damping fraction just above 1 takes the overdamped
    // formula.
    if (zeta == 1) {
        return 1 - decay * (1 + omega * t);
    }
    const double root = omega * std::sqrt(zeta * zeta - 1);
    return 1 - decay * (std::cosh(root * t) + zeta * omega / root * std::sinh(root * t));
}

double Animation::progress(runtime::Seconds elapsed) const {
    const double t = std::max(elapsed.count(), 0.0);
    return visit(runtime::Overloaded{
        [t](const Spring& spring) {
            // Past settling, the spring returns exactly 1, so the last frame lands on the target
            // and not a small residual away.
            return t >= Animation(spring).settlingTime().count() ? 1.0 : springProgress(spring, t);
        },
        [t](const TimingCurve& curve) {
            // A zero or negative duration jumps straight to the end.
            return curve.duration.count() <= 0 ? 1.0 : curveY(curve, t / curve.duration.count());
        }});
}

runtime::Seconds Animation::settlingTime() const {
    return visit(runtime::Overloaded{
        [](const Spring& spring) {
            const double omega = 2 * std::numbers::pi / spring.response;
            const double zeta = spring.dampingFraction;
            if (zeta < 1) {
                // The displacement stays under its envelope e^(−ζω₀t)·√(1 + (ζω₀/ω_d)²).
                const double damped = omega * std::sqrt(1 - zeta * zeta);
                const double ratio = zeta * omega / damped;
                const double amplitude = std::sqrt(1 + ratio * ratio);
                // Time for the envelope to fall to kSettled. With response 1 and damping 0.5,
                // omega is 6.283, the damped frequency 5.441 and the amplitude 1.1547, so
                // ln(1154.7) / 3.1416 gives about 2.25 s.
                return runtime::Seconds(std::log(amplitude / kSettled) / (zeta * omega));
            }
            // Without oscillation the slowest pole decides; the margin covers its polynomial
            // factor.
            const double slowest = omega * (zeta - std::sqrt(zeta * zeta - 1));
            // With response 1 and damping 1, slowest is 6.283, so (6.908 + 3) / 6.283 gives about
            // 1.58 s.
            return runtime::Seconds((std::log(1 / kSettled) + 3) / slowest);
        },
        [](const TimingCurve& curve) { return curve.duration; }});
}

} // namespace wyndlark::ui
