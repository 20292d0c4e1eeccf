/*
 * Tests the orb's frame clock and animation state. OrbeFrameClock turns monotonic times into
 * clamped frame steps, picks a frame rate from phase, Reduce Motion and size, and decides when to
 * pause. OrbeState is advanced by run in fixed increments and read through param, which takes one
 * slot of the uniforms for a 99x99 view. The cases check the grow-in, Reduce Motion, kick decay,
 * orbit wrapping, contrast by appearance and size, the text impulse and how colours ease or snap.
 */
#include "app/ui/orb/OrbeState.h"
#include "app/ui/orb/OrbeFrameClock.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace wyndlark::ui {
namespace {

using runtime::MonoTime;
using runtime::Seconds;

float param(const OrbeState& state, OrbeU s, double smallerSide = 49.4) {
    return slot(state.uniforms(99, 99, smallerSide), s);
}

// The 1e-9 slack keeps rounding from adding a step: 0.5 s at 1/60 takes exactly 30.
void run(OrbeState& state, double seconds, bool reduceMotion = false, double dt = 1.0 / 60) {
    for (double done = 0; done < seconds - 1e-9; done += dt) {
        state.step(Seconds(dt), reduceMotion);
    }
}

TEST(OrbeFrameClockTest, StepsAreClampedAndRestartAtOneSixtiethAfterAPauseChange) {
    OrbeFrameClock clock;
    const MonoTime start(Seconds(100));
    EXPECT_EQ(clock.frame(start), std::nullopt) << "a new clock is paused";
    EXPECT_TRUE(clock.setPaused(false));
    EXPECT_FALSE(clock.setPaused(false));
    struct Case {
        double gap;
        double step;
    };
    // Steps follow the gap clamped to [0.0005, 0.05], so 0.2 gives 0.05 and 0.0001 gives 0.0005;
    // the first frame after unpausing counts 1/60 whatever the gap.
    const Case cases[] = {{0.0, 1.0 / 60}, // the first frame after the change
                          {0.2, 0.05},     {0.0001, 0.0005}, {0.02, 0.02},
                          {0.05, 0.05},    {0.0005, 0.0005}};
    MonoTime now = start;
    for (const Case& c : cases) {
        now += Seconds(c.gap);
        const auto step = clock.frame(now);
        ASSERT_TRUE(step.has_value());
        EXPECT_NEAR(step->count(), c.step, 1e-12) << "gap " << c.gap;
    }
    // Frames while paused advance nothing; after resuming a long gap counts as 1/60 s.
    EXPECT_TRUE(clock.setPaused(true));
    EXPECT_EQ(clock.frame(now + Seconds(1)), std::nullopt);
    clock.setPaused(false);
    EXPECT_NEAR(clock.frame(now + Seconds(30))->count(), 1.0 / 60, 1e-12);
}

TEST(OrbeFrameClockTest, FrameRateByNeed) {
    struct Case {
        OrbPhase phase;
        bool reduceMotion;
        double side;
        int fps;
    };
    // Reduce Motion gives 15 and idle 20; awake and loading give 60 below side 100 and 120 from
    // 100.
    const Case cases[] = {
        {OrbPhase::awake, true, 200, 15},     {OrbPhase::idle, true, 26, 15},
        {OrbPhase::idle, false, 200, 20},     {OrbPhase::loading, false, 99.9, 60},
        {OrbPhase::awake, false, 49.4, 60},   {OrbPhase::awake, false, 100, 120},
        {OrbPhase::loading, false, 100, 120},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrbeFrameClock::framesPerSecond(c.phase, c.reduceMotion, c.side), c.fps)
            << static_cast<int>(c.phase) << " " << c.reduceMotion << " " << c.side;
    }
}

TEST(OrbeFrameClockTest, PausesWhenUnseenOrRestingAsAsked) {
    using V = OrbeFrameClock::Visibility;
    const V seen{true, false, true};
    struct Case {
        V visibility;
        OrbPhase phase;
        bool pausedWhenIdle;
        bool reduceMotion;
        bool paused;
    };
    // Visibility is in window, hidden, exposed. These cases pause when any of the three says
    // unseen, or when idle with pausing asked or Reduce Motion on; awake and loading run while
    // seen.
    const Case cases[] = {
        {seen, OrbPhase::idle, false, false, false},
        {seen, OrbPhase::idle, true, false, true},
        {seen, OrbPhase::idle, false, true, true},
        {seen, OrbPhase::awake, true, true, false},
        {seen, OrbPhase::loading, true, false, false},
        {V{false, false, true}, OrbPhase::awake, false, false, true},
        {V{true, true, true}, OrbPhase::awake, false, false, true},
        {V{true, false, false}, OrbPhase::awake, false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            OrbeFrameClock::shouldPause(c.visibility, c.phase, c.pausedWhenIdle, c.reduceMotion),
            c.paused)
            << c.visibility.inWindow << c.visibility.hidden << c.visibility.exposed << " "
            << static_cast<int>(c.phase) << " " << c.pausedWhenIdle << c.reduceMotion;
    }
}

TEST(OrbeStateTest, ANewOrbGrowsInOverNineTenthsOfASecond) {
    OrbeState state(false);
    // A new orb starts at 0.62 of rest scale, 1/(0.62 * 0.86), with reveal 0.
    EXPECT_NEAR(param(state, OrbeU::scale), 1 / (0.62 * 0.86), 1e-5);
    EXPECT_NEAR(param(state, OrbeU::scale), 1.8755, 1e-4);
    EXPECT_EQ(param(state, OrbeU::reveal), 0);
    run(state, 0.85, false, 0.01);
    EXPECT_LT(state.reveal(), 1);
    // The state's reveal is still short of 1 at 0.85 s, while the reveal slot sent to the shader
    // is already 1.
    EXPECT_EQ(param(state, OrbeU::reveal), 1) << "the shader's fade is done at 0.55 of the way";
    run(state, 0.1, false, 0.01);
    EXPECT_EQ(state.reveal(), 1);

    OrbeState settled(false);
    // settle jumps straight to the rest scale.
    settled.settle();
    EXPECT_NEAR(param(settled, OrbeU::scale), 1 / 0.86, 1e-5);
}

TEST(OrbeStateTest, ReduceMotionStopsMovementAndLetsTheSpringsSettle) {
    // Under Reduce Motion an orb starts fully revealed, with no kick.
    EXPECT_EQ(OrbeState(true).reveal(), 1);
    EXPECT_EQ(OrbeState(true).kick(), 0);

    // Moving first, with a text impulse that makes echoes while awake.
    OrbeState state(false);
    state.setPhase(OrbPhase::awake);
    state.setTextCount(28);
    run(state, 0.5);
    EXPECT_GT(param(state, OrbeU::echoY), 0) << "without Reduce Motion the impulse echoes";
    run(state, 2);

    const OrbeUniforms before = state.uniforms(99, 99, 49.4);
    state.setTextCount(56);
    // An echo would show for 1.2 s after the impulse.
    run(state, 0.5, true);
    EXPECT_EQ(param(state, OrbeU::echoY), 0) << "no echo under Reduce Motion";
    run(state, 3.5, true);
    const OrbeUniforms after = state.uniforms(99, 99, 49.4);
    // Time, swirl, rotation and orbit stay exactly frozen, while the reach and scale springs come
    // to rest within 1e-4.
    for (const OrbeU s : {OrbeU::time, OrbeU::swirl, OrbeU::rotation, OrbeU::orbit}) {
        EXPECT_EQ(slot(after, s), slot(before, s)) << static_cast<int>(s);
    }
    EXPECT_NEAR(slot(after, OrbeU::reachX), 0, 1e-4);
    EXPECT_NEAR(slot(after, OrbeU::reachY), 0, 1e-4);
    EXPECT_NEAR(slot(after, OrbeU::scale), 1 / 0.86, 1e-4) << "the pulse is at rest";
}

TEST(OrbeStateTest, KickDecaysButNotBelowItsFloorWhileLoading) {
    OrbeState loading(false);
    loading.setPhase(OrbPhase::loading);
    run(loading, 3);
    EXPECT_FLOAT_EQ(loading.kick(), 0.35f);
    OrbeState idle(false);
    run(idle, 3);
    // An idle kick starts at 1.2 and decays at 2.5 per second: after 3 s, 1.2 * e^-7.5 is about
    // 0.00066. Loading holds it at 0.35.
    EXPECT_NEAR(idle.kick(), 1.2 * std::exp(-2.5 * 3), 1e-3);
}

TEST(OrbeStateTest, OrbitStartsAtAQuarterTurnAndStaysWrapped) {
    OrbeState state(false);
    EXPECT_FLOAT_EQ(param(state, OrbeU::orbit), std::numbers::pi_v<float> / 2);
    state.setPhase(OrbPhase::loading);
    float previous = param(state, OrbeU::orbit);
    bool wrapped = false;
    for (int i = 0; i < 600; ++i) {
        state.step(Seconds(1.0 / 60), false);
        const float orbit = param(state, OrbeU::orbit);
        ASSERT_GT(orbit, -std::numbers::pi_v<float>);
        ASSERT_LE(orbit, std::numbers::pi_v<float>);
        // The orbit runs downward, so a rise between frames can only be its wrap from -pi back
        // toward pi.
        wrapped = wrapped || orbit > previous;
        previous = orbit;
    }
    EXPECT_TRUE(wrapped) << "the orbit runs backwards and comes round";
}

TEST(OrbeStateTest, ContrastAndHighlightFollowAppearanceAndSize) {
    struct Case {
        bool claro;
        double side;
        float opacity;
        float highlight;
    };
    // Dark keeps opacity 1 and highlight 1.4 at any size; light uses opacity 1.7 below side 64 and
    // 1.3 from 64, with highlight 1.1.
    const Case cases[] = {{false, 26, 1.0f, 1.4f},
                          {false, 100, 1.0f, 1.4f},
                          {true, 63.9, 1.7f, 1.1f},
                          {true, 64, 1.3f, 1.1f}};
    for (const Case& c : cases) {
        OrbeState state(false);
        state.setClaro(c.claro);
        state.setPhase(OrbPhase::loading);
        run(state, 3);
        EXPECT_FLOAT_EQ(param(state, OrbeU::opacity, c.side), c.opacity) << c.claro << c.side;
        EXPECT_NEAR(param(state, OrbeU::highlight, c.side), c.highlight, 1e-4) << c.claro << c.side;
        EXPECT_EQ(param(state, OrbeU::claro, c.side), c.claro ? 1 : 0);
    }
}

TEST(OrbeStateTest, TextImpulseGrowsOnlyWhenTheCounterDoes) {
    struct Case {
        int first;
        int second;
        float impulse;
    };
    // Each case goes as count/28 capped at 1: repeating a count adds nothing, a lower count keeps
    // 0.5, and 15 after 14 gives 15/28.
    const Case cases[] = {
        {28, 28, 1.0f}, {40, 40, 1.0f}, {14, 14, 0.5f}, {14, 10, 0.5f}, {14, 15, 0.5f + 1 / 28.0f}};
    for (const Case& c : cases) {
        OrbeState state(false);
        state.setTextCount(c.first);
        state.setTextCount(c.second);
        EXPECT_FLOAT_EQ(state.textImpulse(), c.impulse) << c.first << " then " << c.second;
    }
}

TEST(OrbeStateTest, PhaseEasesTheColoursAndAppearanceSnapsThem) {
    using Colours = std::array<OrbeState::Colour, 3>;
    OrbeState state(false);
    EXPECT_EQ(state.colours(), OrbeState::targetColours(OrbPhase::idle, false));

    state.setPhase(OrbPhase::awake);
    const Colours target = OrbeState::targetColours(OrbPhase::awake, false);
    EXPECT_EQ(state.targetColours(), target);
    state.step(Seconds(0.35), false);
    // One time constant covers 1 - 1/e of the way: off-white toward lime in colour 1's blue.
    const float from = 238 / 255.0f;
    const float to = 81 / 255.0f;
    // 0.35 s is one time constant here, so blue moves from 238/255 to about 138.8/255.
    EXPECT_NEAR(state.colours()[0][2], from + (to - from) * (1 - std::exp(-1.0f)), 1e-5);

    // setClaro and setPhase report whether anything changed; a change of appearance snaps the
    // colours to the new targets instead of easing them.
    EXPECT_TRUE(state.setClaro(true));
    EXPECT_FALSE(state.setClaro(true));
    EXPECT_EQ(state.colours(), OrbeState::targetColours(OrbPhase::awake, true));
    EXPECT_FALSE(state.setPhase(OrbPhase::awake));

    state.setPhase(OrbPhase::idle);
    state.settle();
    EXPECT_EQ(state.colours(), OrbeState::targetColours(OrbPhase::idle, true));
    EXPECT_EQ(state.colours()[0], (OrbeState::Colour{40 / 255.0f, 40 / 255.0f, 45 / 255.0f}));
}

} // namespace
} // namespace wyndlark::ui
