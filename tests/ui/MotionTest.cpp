/*
 * Tests the motion layer. Timing curves are cubic Béziers that clamp outside 0 to 1, and the
 * shared Motion animations have fixed parameters. The Animator moves AnimatedValues frame by frame
 * off a manual clock. Spring motion is compared with the closed form of a damped oscillator. Other
 * tests cover retargeting, instant pacing with a change recorder, teardown with either the value
 * or the animator going first, and a value taken over by a second animator.
 */
#include "app/ui/brand/Motion.h"
#include "app/ui/brand/Animator.h"
#include "runtime/ManualClock.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <vector>

namespace wyndlark::ui {
namespace {

using runtime::Seconds;

TEST(MotionTest, TimingCurvesPassThroughTheirBezierPoints) {
    // Both presets are read back as timing curves, and each dereference expects that
    // as<TimingCurve>() succeeded.
    const auto easeInOut = *Animation::easeInOut(Seconds(1)).as<TimingCurve>();
    const auto easeOut = *Animation::easeOut(Seconds(1)).as<TimingCurve>();
    struct Point {
        const char* name;
        TimingCurve curve;
        double x, y;
    };
    // Points of each curve at a chosen parameter, worked out by hand: t = 0.3 on (0.42, 0, 0.58,
    // 1) is (0.32184, 0.216); t = 0.5 on (0, 0, 0.58, 1) is (0.3425, 0.5).
    const std::vector<Point> points = {
        {"ease-in-out start", easeInOut, 0, 0},
        {"ease-in-out t=0.3", easeInOut, 0.32184, 0.216},
        {"ease-in-out middle", easeInOut, 0.5, 0.5},
        {"ease-in-out t=0.7", easeInOut, 0.67816, 0.784},
        {"ease-in-out end", easeInOut, 1, 1},
        {"ease-out t=0.5", easeOut, 0.3425, 0.5},
        {"before the start", easeInOut, -0.2, 0},
        {"past the end", easeOut, 1.3, 1},
    };
    // The ease-in-out curve is symmetric about (0.5, 0.5), which gives the t = 0.7 point as 1 −
    // 0.32184 and 1 − 0.216; x outside 0 to 1 yields the end values 0 and 1.
    for (const auto& p : points) {
        EXPECT_NEAR(Animation::curveY(p.curve, p.x), p.y, 1e-6) << p.name;
    }
    // 0.1 s of 0.2 s is x = 0.5, which the symmetric curve maps to 0.5; at 0.25 s, past the
    // duration, progress is exactly 1.
    EXPECT_NEAR(Animation::easeInOut(Seconds(0.2)).progress(Seconds(0.1)), 0.5, 1e-9);
    EXPECT_EQ(Animation::easeInOut(Seconds(0.2)).progress(Seconds(0.25)), 1.0);
}

TEST(MotionTest, TheSharedAnimationsHaveTheirParameters) {
    // A spring is a response in seconds and a damping fraction; the three timing curves share the
    // ease-in-out control points and differ only in duration.
    EXPECT_EQ(Motion::base(), Animation(Spring{0.35, 0.72}));
    EXPECT_EQ(Motion::snappy(), Animation(Spring{0.25, 0.6}));
    EXPECT_EQ(Motion::reduced(), Animation(TimingCurve{Seconds(0.15), 0.42, 0, 0.58, 1}));
    EXPECT_EQ(Motion::collapse(), Animation(TimingCurve{Seconds(0.32), 0.42, 0, 0.58, 1}));
    EXPECT_EQ(Motion::reducedCollapse(), Animation(TimingCurve{Seconds(0.2), 0.42, 0, 0.58, 1}));
    EXPECT_EQ(Motion::baseOrReduced(true), Motion::reduced());
}

// The damped oscillator written out: x(t) = 1 − e^(−ζω₀t)(cos ω_d t + ζω₀/ω_d sin ω_d t).
double closedForm(double response, double zeta, double t) {
    // ω₀ = 2π / response and ω_d = ω₀√(1 − ζ²), which is real only for ζ < 1. For 0.35 s and ζ =
    // 0.72, ω₀ ≈ 17.95 rad/s and ω_d ≈ 17.95 × 0.694 ≈ 12.46 rad/s.
    const double omega = 2 * std::numbers::pi / response;
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * t) *
                   (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
}

TEST(AnimatorTest, ASpringFollowsItsClosedFormFrameByFrameAndSettlesOnItsTarget) {
    runtime::ManualClock clock;
    Animator animator(clock);
    int repaints = 0;
    AnimatedValue knob("knob", 0, [&] { ++repaints; });
    // The target is 14 from 0 on the base spring; nothing moves until the clock advances a frame.
    animator.animate(knob, 14, Motion::base());
    EXPECT_EQ(knob.value(), 0) << "nothing moves before the first frame";

    double highest = 0;
    // The loop steps one frame at a time until the knob stops, and the assertion fails past 120
    // frames.
    for (int frame = 1; knob.isMoving(); ++frame) {
        ASSERT_LT(frame, 120) << "a spring of 0.35 s settles within two seconds";
        clock.advance(Animator::kFrame);
        const double t = frame * Animator::kFrame.count();
        // Values are compared only while moving, because the settling frame lands exactly on the
        // target instead of on the closed form.
        if (knob.isMoving()) {
            EXPECT_NEAR(knob.value(), 14 * closedForm(0.35, 0.72, t), 1e-9) << "at " << t << " s";
        }
        highest = std::max(highest, knob.value());
    }
    EXPECT_EQ(knob.value(), 14);
    // The overshoot is e^(−ζπ/√(1−ζ²)); with ζ = 0.72 that is e^(−3.26) ≈ 0.038, so the peak is
    // near 14 × 1.038 ≈ 14.54.
    EXPECT_GT(highest, 14.3) << "a damping fraction of 0.72 overshoots by about 4 %";
    // Once everything settles the animator leaves nothing scheduled on the clock.
    EXPECT_EQ(clock.pendingCount(), 0u) << "no frames once everything has settled";
    EXPECT_GT(repaints, 20);
}

TEST(AnimatorTest, ARetargetedValueStartsFromWhereItStandsAndUnanimatedChangesLandAtOnce) {
    runtime::ManualClock clock;
    Animator animator(clock);
    AnimatedValue opacity("opacity", 0);
    animator.animate(opacity, 1, Motion::reduced());
    // 0.075 s is half of the reduced curve's 0.15 s; the symmetric curve puts the value near 0.5,
    // within a loose 0.15.
    clock.advance(Seconds(0.075));
    const double halfway = opacity.value();
    EXPECT_NEAR(halfway, 0.5, 0.15);

    // The retarget to 0 starts from where the value stands, so one frame later it is just below
    // halfway, not back near the start.
    animator.animate(opacity, 0, Motion::reduced());
    clock.advance(Animator::kFrame);
    EXPECT_LT(opacity.value(), halfway);
    EXPECT_GT(opacity.value(), halfway - 0.1) << "no jump back to the start";

    // A missing animation sets the value at once and ends any motion.
    animator.animate(opacity, 0.25, std::nullopt);
    EXPECT_EQ(opacity.value(), 0.25);
    EXPECT_FALSE(opacity.isMoving());
    clock.advance(Seconds(1));
    EXPECT_EQ(opacity.value(), 0.25) << "the ended animation moves it no more";
}

TEST(AnimatorTest, AnInstantAnimatorLandsEverythingAtOnceAndRecordsEachChangesAnimation) {
    runtime::ManualClock clock;
    Animator animator(clock, Animator::Pace::instant);
    std::vector<Animator::Change> changes;
    animator.setRecorderForTesting([&](const Animator::Change& c) { changes.push_back(c); });
    AnimatedValue glow("glow", 0.35);
    animator.animate(glow, 0.8, Motion::base());
    // With instant pacing the first call already put glow at 0.8, so this call changes nothing and
    // is not recorded.
    animator.animate(glow, 0.8, Motion::base());
    // The unanimated change is recorded too, with an empty animation.
    animator.animate(glow, 1.0, std::nullopt);

    EXPECT_EQ(glow.value(), 1.0);
    EXPECT_EQ(clock.pendingCount(), 0u);
    ASSERT_EQ(changes.size(), 2u) << "a value sent where it stands is no change";
    EXPECT_EQ(changes[0].value, "glow");
    EXPECT_EQ(changes[0].target, 0.8);
    EXPECT_EQ(changes[0].animation, Motion::base());
    EXPECT_FALSE(changes[1].animation.has_value());
}

TEST(AnimatorTest, AValueDestroyedWhileMovingIsDroppedAndAnAnimatorGoneFirstLeavesItStill) {
    runtime::ManualClock clock;
    Animator animator(clock);
    auto doomed = std::make_unique<AnimatedValue>("doomed", 0);
    AnimatedValue survivor("survivor", 0);
    animator.animate(*doomed, 1, Motion::snappy());
    animator.animate(survivor, 1, Motion::snappy());
    // The value is destroyed mid-flight; advancing the clock must not touch it, and the survivor
    // still reaches 1.
    doomed.reset();
    clock.advance(Seconds(2));
    EXPECT_EQ(survivor.value(), 1);

    auto shortLived = std::make_unique<Animator>(clock);
    AnimatedValue orphan("orphan", 0);
    shortLived->animate(orphan, 1, Motion::base());
    // The animator is destroyed first, so the orphan stops where it stood and stays at 0.
    shortLived.reset();
    EXPECT_FALSE(orphan.isMoving());
    clock.advance(Seconds(2));
    EXPECT_EQ(orphan.value(), 0);
}

// A view animates on the system's animator until its window gets an animator of its own.
TEST(AnimatorTest, AValueSentByAnotherAnimatorStopsMovingOnTheFirst) {
    runtime::ManualClock clock;
    Animator first(clock);
    Animator second(clock, Animator::Pace::instant);
    auto value = std::make_unique<AnimatedValue>("moved", 0);
    first.animate(*value, 1, Motion::base());
    clock.advance(Seconds(0.05));
    // The instant second animator lands the value at 0.5 at once.
    second.animate(*value, 0.5, Motion::base());
    EXPECT_EQ(value->value(), 0.5);
    clock.advance(Seconds(0.1));
    EXPECT_EQ(value->value(), 0.5) << "the first animator lets go of it";
    // The value is destroyed after the handover and the clock advanced, so the first animator must
    // hold no reference to it.
    value.reset();
    clock.advance(Seconds(2));
}

} // namespace
} // namespace wyndlark::ui
