/*
 * Tests MenuBarModel's starting state and its notification rules. Each setter emits its changed
 * signal only when the stored value differs. editInput and the bounce counters notify on every
 * call, even when an edit is refused. Each case runs on a fresh model, and an optional setup step
 * runs before the spy attaches so that setup's signals are not counted.
 */
#include "app/ui/strip/MenuBarModel.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace wyndlark::ui {
namespace {

using runtime::wallTime;

TEST(MenuBarModelTest, ANewModelIsIdleWithNothingTyped) {
    // A new model is idle, with empty input and hours focused, no slots or pills, no error or
    // pending values, and all three bounce counters at zero.
    const MenuBarModel model;
    EXPECT_EQ(model.phase(), MenuBarPhase(PhaseIdle{}));
    EXPECT_EQ(model.input(), DurationInput{});
    EXPECT_EQ(model.focused(), DurationField::hours);
    EXPECT_FALSE(model.slotsPresent());
    EXPECT_EQ(model.visiblePills(), 0);
    EXPECT_FALSE(model.pillsCollapsing());
    EXPECT_FALSE(model.focusVisible());
    EXPECT_EQ(model.startError(), std::nullopt);
    EXPECT_EQ(model.pendingCountdown(), std::nullopt);
    EXPECT_EQ(model.pendingProjection(), std::nullopt);
    EXPECT_EQ(model.iconBounce() + model.focusBounce() + model.rejectBounce(), 0);
}

TEST(MenuBarModelTest, OnlyAChangeNotifiesButEditsAndCountersAlwaysDo) {
    // A projection pairs an end time with a countdown shape, and a change to either part counts as
    // a difference.
    const StartProjection atNine{wallTime(9), CountdownShape::hours};
    struct Case {
        const char* name;
        // Brings the model to where the write under test starts.
        std::function<void(MenuBarModel&)> before;
        std::function<void(MenuBarModel&)> write;
        const char* signal;
        int notifications;
    };
    const std::vector<Case> cases = {
        {"idle again", {}, [](auto& m) { m.setPhase(PhaseIdle{}); }, SIGNAL(phaseChanged()), 0},
        {"entering to start, then to extend",
         [](auto& m) { m.setPhase(PhaseEntering{EntryMode::start}); },
         [](auto& m) { m.setPhase(PhaseEntering{EntryMode::extend}); }, SIGNAL(phaseChanged()), 1},
        {"the same countdown text", [](auto& m) { m.setPendingCountdown(QString("1:00")); },
         [](auto& m) { m.setPendingCountdown(QString("1:00")); }, SIGNAL(pendingCountdownChanged()),
         0},
        {"no countdown, then an empty text",
         {},
         [](auto& m) { m.setPendingCountdown(QString()); },
         SIGNAL(pendingCountdownChanged()),
         1},
        {"the same projection", [&](auto& m) { m.setPendingProjection(atNine); },
         [&](auto& m) { m.setPendingProjection(atNine); }, SIGNAL(pendingProjectionChanged()), 0},
        {"the same end in another shape", [&](auto& m) { m.setPendingProjection(atNine); },
         [&](auto& m) {
             // Same end time, different shape: one notification.
             m.setPendingProjection(StartProjection{atNine.endsAt, CountdownShape::days});
         },
         SIGNAL(pendingProjectionChanged()), 1},
        {"another end in the same shape", [&](auto& m) { m.setPendingProjection(atNine); },
         [&](auto& m) {
             // Different end time, same shape: one notification.
             m.setPendingProjection(StartProjection{wallTime(10), atNine.shape});
         },
         SIGNAL(pendingProjectionChanged()), 1},
        {"the same focus",
         {},
         [](auto& m) { m.setFocused(DurationField::hours); },
         SIGNAL(focusedChanged()),
         0},
        {"a refused digit is still an edit",
         [](auto& m) {
             // The setup input holds zero in its middle field and nothing in the other two.
             m.setInput(DurationInput{std::nullopt, 0, std::nullopt});
         },
         [](auto& m) {
             // Here append refuses the digit and editInput returns that false, yet inputChanged
             // still fires once.
             EXPECT_FALSE(
                 m.editInput([](auto& input) { return input.append(0, DurationField::hours); }));
         },
         SIGNAL(inputChanged()), 1},
        {"the same input written",
         [](auto& m) {
             m.setInput(DurationInput{1, 2, 3});
         },
         [](auto& m) {
             // The equal input written a second time raises no signal.
             m.setInput(DurationInput{1, 2, 3});
         },
         SIGNAL(inputChanged()), 0},
        {"a counter step", {}, [](auto& m) { m.bounceReject(); }, SIGNAL(rejectBounceChanged()), 1},
        {"the same box count", [](auto& m) { m.setVisiblePills(3); },
         [](auto& m) { m.setVisiblePills(3); }, SIGNAL(visiblePillsChanged()), 0},
    };
    // Every case gets its own model, and the setup step runs before the spy exists, so only the
    // write's signals are counted.
    for (const auto& c : cases) {
        MenuBarModel model;
        if (c.before) {
            c.before(model);
        }
        // The spy is set up from the signal's string name, so a wrong name leaves the spy invalid
        // with a count of zero instead of failing to build.
        QSignalSpy spy(&model, c.signal);
        c.write(model);
        EXPECT_EQ(spy.count(), c.notifications) << c.name;
    }
}

} // namespace
} // namespace wyndlark::ui
