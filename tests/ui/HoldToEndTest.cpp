/*
 * Tests the hold-to-end ring button model and bar model side by side through one rig. A manual
 * clock drives them, so the 0.6-second hold completes only when a test advances time. Each test
 * presses, advances the clock and releases, then checks the action count, the fill's progress and
 * the animator requests the rig recorded. The ring also has a movement limit, a swell scale and
 * separate pressed and holding states, which are probed through its model directly. Activation is
 * checked to run the action without touching the hold or asking the animator for anything.
 */
#include "app/ui/components/HoldToEndBarModel.h"
#include "app/ui/components/HoldToEndButtonModel.h"
#include "runtime/ManualClock.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace wyndlark::ui {
namespace {

using runtime::Seconds;

// One control of either kind on a manual clock, with its animator's requests recorded.
struct Rig {
    // Builds exactly one model: the ring button when `bar` is false, the bar otherwise. The other
    // pointer stays null, and press, release and progress dispatch on which one exists. The
    // recorder is installed before the model is made, so any request the model makes is captured.
    explicit Rig(bool bar, bool reduceMotion = false, Animator::Pace pace = Animator::Pace::frames)
        : animator(clock, pace) {
        animator.setRecorderForTesting(
            [this](const Animator::Change& change) { changes.push_back(change); });
        // The action only counts its calls, so tests compare `actions` with 0 or 1 to tell whether
        // a hold completed and whether it ran more than once.
        const auto action = [this] { ++actions; };
        if (bar) {
            barModel = std::make_unique<HoldToEndBarModel>(clock, animator, reduceMotion, action);
        } else {
            button = std::make_unique<HoldToEndButtonModel>(clock, animator, reduceMotion, action);
        }
    }
    // The ring's press is a drag at {0, 0}, so the moves fed to the ring later in the tests read
    // as distances from the press point.
    void press() { button ? button->dragChanged({0, 0}) : barModel->dragChanged(); }
    void release() { button ? button->dragEnded() : barModel->dragEnded(); }
    [[nodiscard]] double progress() const {
        return button ? button->progress() : barModel->progress();
    }
    // The last request for the fill.
    [[nodiscard]] Animator::Change lastFill() const {
        // Walks backwards so the newest fill request wins over earlier ones, such as the press's
        // fill before a release's emptying.
        for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
            if (it->value == "progress") {
                return *it;
            }
        }
        // With no fill request recorded, for example after `activate`, a default Change is
        // returned.
        return {};
    }

    // The clock is declared before the animator because the animator is constructed from it, and
    // members are initialised in declaration order.
    runtime::ManualClock clock;
    Animator animator;
    std::vector<Animator::Change> changes;
    int actions = 0;
    std::unique_ptr<HoldToEndButtonModel> button;
    std::unique_ptr<HoldToEndBarModel> barModel;
};

// A release at half the hold must run nothing. The emptying animation is chosen by kind and motion
// setting; `std::nullopt` means the reduced bar empties with no animation at all.
TEST(HoldToEndTest, LettingGoEarlyRunsNothingAndEmptiesTheFill) {
    struct Case {
        const char* name;
        bool bar;
        bool reduceMotion;
        std::optional<Animation> emptying;
    };
    const std::vector<Case> cases = {
        {"ring", false, false, Motion::snappy()},
        {"ring, reduced", false, true, Motion::reduced()},
        {"bar", true, false, Animation::easeOut(Seconds(0.2))},
        {"bar, reduced", true, true, std::nullopt},
    };
    for (const auto& c : cases) {
        Rig rig(c.bar, c.reduceMotion);
        rig.press();
        // Pressing starts the same linear 0.6-second fill whatever the kind or motion setting.
        EXPECT_EQ(rig.lastFill().animation, Animation::linear(Seconds(0.6))) << c.name;
        rig.clock.advance(Seconds(0.3));
        // 0.3 s into a 0.6 s linear fill gives progress 0.5, allowed to be off by 0.03.
        EXPECT_NEAR(rig.progress(), 0.5, 0.03) << c.name;
        rig.release();
        EXPECT_EQ(rig.lastFill().target, 0) << c.name;
        EXPECT_EQ(rig.lastFill().animation, c.emptying) << c.name;
        // Two seconds is well past the 0.6 s hold, so a timer left over from the press would have
        // fired by now.
        rig.clock.advance(Seconds(2));
        EXPECT_EQ(rig.actions, 0) << c.name;
        EXPECT_EQ(rig.progress(), 0) << c.name;
    }
}

TEST(HoldToEndTest, AFullHoldRunsTheActionOnceWhenTheClockSaysSo) {
    for (const bool bar : {false, true}) {
        // The fill lands at once here: only the clock may complete the hold.
        Rig rig(bar, false, Animator::Pace::instant);
        rig.press();
        EXPECT_EQ(rig.progress(), 1);
        // The action fires at exactly 0.6 s in total: nothing at 0.59 s, one run after the further
        // 0.01 s.
        rig.clock.advance(Seconds(0.59));
        EXPECT_EQ(rig.actions, 0) << bar;
        rig.clock.advance(Seconds(0.01));
        EXPECT_EQ(rig.actions, 1) << bar;
        // Completing the hold resets the fill to 0 even though the finger is still down.
        EXPECT_EQ(rig.progress(), 0) << bar;
        // Holding on long after completion and releasing late must not run the action again, nor
        // leave any timer waiting on the clock.
        rig.clock.advance(Seconds(3));
        rig.release();
        rig.clock.advance(Seconds(3));
        EXPECT_EQ(rig.actions, 1) << bar;
        EXPECT_EQ(rig.clock.pendingCount(), 0u) << bar;
    }
}

// The ring's limit is a distance, not a per-axis bound: {9, 9} lies about 12.73 points from the
// press, so it abandons the hold even though neither coordinate exceeds 12.
TEST(HoldToEndTest, TheRingGivesUpBeyondTwelvePointsAndTheBarIgnoresMovement) {
    struct Case {
        const char* name;
        std::vector<QPointF> moves;
        int actions;
    };
    const std::vector<Case> cases = {
        {"12 pt keeps the hold", {{12, 0}, {0, 12}}, 1},
        {"13 pt abandons it", {{13, 0}}, 0},
        {"diagonally beyond 12", {{9, 9}}, 0},
        {"coming back does not resume", {{13, 0}, {0, 0}}, 0},
    };
    for (const auto& c : cases) {
        Rig rig(false);
        rig.press();
        rig.clock.advance(Seconds(0.2));
        for (const auto move : c.moves) {
            rig.button->dragChanged(move);
        }
        // One second passes the 0.6 s mark, so only a hold that is still alive could act.
        rig.clock.advance(Seconds(1));
        EXPECT_EQ(rig.actions, c.actions) << c.name;
        // Whether the hold completed or was abandoned, `holding` ends false while `pressed` stays
        // true, since no release happened.
        EXPECT_EQ(rig.button->holding(), false) << c.name;
        EXPECT_EQ(rig.button->pressed(), true) << c.name;
    }

    Rig bar(true);
    bar.press();
    for (int i = 0; i < 10; ++i) {
        bar.barModel->dragChanged(); // dragged far outside: the widget reports the move the same
        bar.clock.advance(Seconds(0.05));
    }
    // Ten steps of 0.05 s make 0.5 s, short of the hold; the further 0.15 s passes 0.6 s and runs
    // the action once.
    EXPECT_EQ(bar.actions, 0);
    bar.clock.advance(Seconds(0.15));
    EXPECT_EQ(bar.actions, 1);
}

// After a hold is abandoned by a 20-point move and released, a new press needs its own full 0.6 s
// counted from the second press; nothing carries over from the first.
TEST(HoldToEndTest, ASecondPressAfterAnAbandonedHoldHoldsAfresh) {
    Rig rig(false);
    rig.press();
    rig.clock.advance(Seconds(0.5));
    rig.button->dragChanged({20, 0});
    rig.release();
    rig.clock.advance(Seconds(0.1));
    rig.press();
    rig.clock.advance(Seconds(0.59));
    EXPECT_EQ(rig.actions, 0);
    rig.clock.advance(Seconds(0.01));
    EXPECT_EQ(rig.actions, 1);
}

// Held, the ring scales to 1.12, or stays at 1.0 with reduced motion. Every scale request is
// animated with the snappy or the reduced motion preset accordingly.
TEST(HoldToEndTest, TheRingSwellsWhileHeldUnlessMotionIsReduced) {
    for (const bool reduce : {false, true}) {
        Rig rig(false, reduce, Animator::Pace::instant);
        rig.press();
        EXPECT_EQ(rig.button->scale(), reduce ? 1.0 : 1.12) << reduce;
        rig.release();
        EXPECT_EQ(rig.button->scale(), 1.0) << reduce;
        for (const auto& change : rig.changes) {
            if (change.value == "scale") {
                EXPECT_EQ(change.animation, reduce ? Motion::reduced() : Motion::snappy());
            }
        }
    }
}

// Activation runs the action once with no fill and no animator request at all; the ring is left
// neither pressed nor holding.
TEST(HoldToEndTest, ActivatingActsAtOnceAndLeavesTheHoldAlone) {
    for (const bool bar : {false, true}) {
        Rig rig(bar);
        if (bar) {
            rig.barModel->activate();
        } else {
            rig.button->activate();
            EXPECT_FALSE(rig.button->holding());
            EXPECT_FALSE(rig.button->pressed());
        }
        EXPECT_EQ(rig.actions, 1) << bar;
        EXPECT_EQ(rig.progress(), 0) << bar;
        EXPECT_TRUE(rig.changes.empty()) << bar;
    }
}

} // namespace
} // namespace wyndlark::ui
