/*
 * Tests the setup checklist at two levels: SetupLogic turns a SetupInputs value into a SetupState
 * for each SetupStep and decides whether setup is complete, and SetupAssistant reads those inputs
 * from the fakes of AssistantFixture, acts on one step and then refreshes. Each table case starts
 * from inputs where every step is done and changes a single step, so that step alone decides
 * completion. The assistant tests drive asynchronous work with finish and pumpUntil. They close a
 * fake's gate to hold a read open, so the assistant can be watched while a refresh is under way.
 * Input change notices are counted once per changed input and never for an equal read.
 */
#include "app/shell/setup/SetupAssistant.h"
#include "app/shell/setup/SetupLogic.h"
#include "support/EventLoop.h"
#include "support/FakeHelperCoverage.h"
#include "support/Gate.h"
#include "support/LogCapture.h"
#include "support/SetupAssistantFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using platform::LocationAuthorization;
using testkit::finish;
using testkit::pumpUntil;

using S = SetupState;
using Status = LoginItemStatus;
using testkit::AssistantFixture;

// Baseline where every step is done: helper enabled without a sudoers rule, location always
// authorized, notifications granted and the login item enabled.
SetupInputs allDone() {
    return {Status::Enabled{}, false, LocationAuthorization::authorizedAlways,
            NotificationAuthorization::granted, Status::Enabled{}};
}

// A sudoers rule makes the helper done when it is not registered, not found or unknown, yet a
// helper waiting for approval still needs the settings. Without the rule, not found and unknown
// are unavailable while not registered is left to do. The login item's unknown status is to do,
// unlike the helper's.
TEST(SetupLogic, EachStepsStateFollowsItsInputs) {
    struct Case {
        const char* name;
        std::function<void(SetupInputs&)> change;
        SetupStep step;
        SetupState state;
    };
    // The helper step depends on two inputs, so its changer sets both the status and the rule.
    const auto helper = [](Status status, bool rule) {
        return [status, rule](SetupInputs& in) {
            in.helperStatus = status;
            in.hasSudoersRule = rule;
        };
    };
    const auto location = [](LocationAuthorization status) {
        return [status](SetupInputs& in) { in.locationStatus = status; };
    };
    const auto notifications = [](NotificationAuthorization status) {
        return [status](SetupInputs& in) { in.notificationStatus = status; };
    };
    const auto loginItem = [](Status status) {
        return [status](SetupInputs& in) { in.loginItemStatus = status; };
    };
    using N = NotificationAuthorization;
    using L = LocationAuthorization;
    const SetupStep H = SetupStep::helper;
    const std::vector<Case> cases = {
        {"daemon enabled", helper(Status::Enabled{}, false), H, S::done},
        {"not registered, rule", helper(Status::NotRegistered{}, true), H, S::done},
        {"not registered, no rule", helper(Status::NotRegistered{}, false), H, S::todo},
        {"approval waits, rule", helper(Status::RequiresApproval{}, true), H, S::needsSettings},
        {"not found, rule", helper(Status::NotFound{}, true), H, S::done},
        {"not found, no rule", helper(Status::NotFound{}, false), H, S::unavailable},
        {"unknown 7, rule", helper(Status::Unknown{7}, true), H, S::done},
        {"unknown 7, no rule", helper(Status::Unknown{7}, false), H, S::unavailable},
        {"location not determined", location(L::notDetermined), SetupStep::location, S::todo},
        {"location restricted", location(L::restricted), SetupStep::location, S::needsSettings},
        {"location denied", location(L::denied), SetupStep::location, S::needsSettings},
        {"location always", location(L::authorizedAlways), SetupStep::location, S::done},
        {"location when in use", location(L::authorizedWhenInUse), SetupStep::location, S::todo},
        {"notifications not asked", notifications(N::notDetermined), SetupStep::notifications,
         S::todo},
        {"notifications denied", notifications(N::denied), SetupStep::notifications,
         S::needsSettings},
        {"notifications granted", notifications(N::granted), SetupStep::notifications, S::done},
        {"notifications outside a bundle", notifications(N::unavailable), SetupStep::notifications,
         S::unavailable},
        {"login item not registered", loginItem(Status::NotRegistered{}), SetupStep::loginItem,
         S::todo},
        {"login item enabled", loginItem(Status::Enabled{}), SetupStep::loginItem, S::done},
        {"login item waits", loginItem(Status::RequiresApproval{}), SetupStep::loginItem,
         S::needsSettings},
        {"login item not found", loginItem(Status::NotFound{}), SetupStep::loginItem,
         S::unavailable},
        {"login item unknown 7", loginItem(Status::Unknown{7}), SetupStep::loginItem, S::todo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh copy of the baseline, so no case's change leaks into the next.
        SetupInputs inputs = allDone();
        c.change(inputs);
        EXPECT_EQ(SetupLogic::state(c.step, inputs), c.state);
        // Only a step left to do or waiting for the settings holds setup back.
        EXPECT_EQ(SetupLogic::isComplete(inputs), c.state == S::done || c.state == S::unavailable);
    }
}

// Each button acts for the state the current inputs give its step, then refreshes; a step done
// or unavailable does nothing at all.
TEST(SetupAssistant, EachButtonActsForItsStepsCurrentState) {
    struct Case {
        const char* name;
        SetupStep step;
        // Sets a fake's reported state before the first refresh. Cases that leave it empty keep
        // the fixture's starting inputs and expect their step to be left to do.
        std::function<void(AssistantFixture&)> arrange;
        // Counts the action the step's state should trigger on the fakes. For a done or
        // unavailable step it sums every action the step could take, and that sum must stay zero.
        std::function<int(AssistantFixture&)> acted;
        // Drives both expectations below: one action and one probe when true, none of either when
        // false.
        bool refreshes;
    };
    const std::vector<Case> cases = {
        {"helper to do registers",
         SetupStep::helper,
         {},
         [](AssistantFixture& f) { return f.helper.registrations; },
         true},
        {"helper waiting opens the settings", SetupStep::helper,
         [](AssistantFixture& f) { f.helper.current = Status::RequiresApproval{}; },
         [](AssistantFixture& f) { return f.helper.settingsOpened; }, true},
        {"location to do asks",
         SetupStep::location,
         {},
         [](AssistantFixture& f) { return f.locationRequests; },
         true},
        {"notifications denied opens the settings", SetupStep::notifications,
         [](AssistantFixture& f) { f.notifications.current = NotificationAuthorization::denied; },
         [](AssistantFixture& f) { return f.notifications.settingsOpened; }, true},
        {"login item to do enables it",
         SetupStep::loginItem,
         {},
         [](AssistantFixture& f) { return f.loginItemEnabled; },
         true},
        {"login item waiting opens its settings", SetupStep::loginItem,
         [](AssistantFixture& f) { f.login->current = Status::RequiresApproval{}; },
         [](AssistantFixture& f) { return f.login->settingsOpened; }, true},
        {"a done step does nothing", SetupStep::helper,
         [](AssistantFixture& f) { f.helper.current = Status::Enabled{}; },
         [](AssistantFixture& f) { return f.helper.registrations + f.helper.settingsOpened; },
         false},
        {"an unavailable step does nothing", SetupStep::notifications,
         [](AssistantFixture& f) {
             f.notifications.current = NotificationAuthorization::unavailable;
         },
         [](AssistantFixture& f) {
             return f.notifications.requests + f.notifications.settingsOpened;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssistantFixture f;
        if (c.arrange) {
            c.arrange(f);
        }
        // The state comes from the inputs as they stand when the button is pressed.
        finish(f.assistant->refresh());
        // Probes are counted from after the first refresh, so only the refresh that follows
        // perform is measured.
        const int probesBefore = f.probes;
        finish(f.assistant->perform(c.step));
        EXPECT_EQ(c.acted(f), c.refreshes ? 1 : 0);
        EXPECT_EQ(f.probes - probesBefore, c.refreshes ? 1 : 0);
    }
}

// The answer of a notification request shows before the refresh that follows has read anything.
TEST(SetupAssistant, ANotificationAnswerShowsBeforeTheRefreshReadsIt) {
    AssistantFixture f;
    // Closing the gate blocks the notifications fake's read, so the refresh that follows the
    // request stays suspended while the test inspects the assistant.
    f.notifications.gate.close();
    bool done = false;
    auto performing = testkit::markFinished(f.assistant->perform(SetupStep::notifications), done);
    // One waiter at the gate means the request has answered and the refresh has reached its read.
    ASSERT_TRUE(pumpUntil([&] { return f.notifications.gate.waiting() == 1; }));
    EXPECT_EQ(f.notifications.requests, 1);
    // The fake still reports its starting value, yet the assistant already shows granted, which
    // can only come from the request's answer.
    EXPECT_EQ(f.assistant->notificationStatus(), NotificationAuthorization::granted);
    // Set before opening the gate so the refresh's read agrees with the answer already shown.
    f.notifications.current = NotificationAuthorization::granted;
    f.notifications.gate.open();
    ASSERT_TRUE(pumpUntil([&] { return done; }));
}

// A registration the system refuses is logged; the refresh shows what the system then reports.
TEST(SetupAssistant, ARefusedHelperRegistrationIsLogged) {
    AssistantFixture f;
    testkit::LogCapture log;
    // The fake refuses the registration with a denied error; perform still refreshes afterwards.
    f.helper.registerFailure =
        platform::ServiceManagementError{platform::ServiceManagementError::Code::denied,
                                         QStringLiteral("daemon.plist"), QStringLiteral("no")};
    finish(f.assistant->perform(SetupStep::helper));
    ASSERT_EQ(log.errors().size(), 1);
    EXPECT_TRUE(log.errors().front().startsWith("helper register failed: "));
    // The status comes from the refresh's read of the fake, which still reports not registered
    // after the refusal.
    EXPECT_EQ(f.assistant->helperStatus(), Status::NotRegistered{});
}

// A permission granted in System Settings shows once the application is active again, with one
// change notice per input that changed and none for an unchanged read.
TEST(SetupAssistant, BecomingActiveReadsTheInputsAgain) {
    AssistantFixture f;
    finish(f.assistant->refresh());
    EXPECT_EQ(f.inputChanges, 0) << "equal reads notify nobody";
    EXPECT_FALSE(SetupLogic::isComplete(f.assistant->inputs()));

    // Four inputs change: helper status, login item, notifications and the sudoers rule. Location
    // stays as it was.
    f.helper.current = Status::Enabled{};
    f.login->current = Status::Enabled{};
    f.notifications.current = NotificationAuthorization::granted;
    f.rule = true;
    emit f.events.didBecomeActive();
    // The test treats the rule turning true as the point where the re-read has finished, so the
    // change count can be checked.
    ASSERT_TRUE(pumpUntil([&] { return f.assistant->hasSudoersRule(); }));
    EXPECT_EQ(f.inputChanges, 4);
    // Location arrives through the location fake's authorization callback and adds the fifth
    // notice. After it every step is done or unavailable, so setup is complete.
    f.location.locationManagerDidChangeAuthorization(LocationAuthorization::authorizedAlways);
    EXPECT_EQ(f.inputChanges, 5);
    EXPECT_TRUE(SetupLogic::isComplete(f.assistant->inputs()));
}

} // namespace
} // namespace wyndlark

namespace wyndlark {
namespace {

// The process waits for a refresh still under way (the setup window starts one each time it
// shows) before it ends.
TEST(SetupAssistant, ARefreshIsUnderWayUntilItsLastReadAnswers) {
    AssistantFixture f;
    EXPECT_FALSE(f.assistant->isRefreshing());
    f.notifications.gate.close();
    // Stays empty until the coroutine resumes after the refresh, so has_value marks completion.
    std::optional<bool> done;
    // The coroutine wraps the refresh so the test learns when it finished while pumping the event
    // loop. It holds references to the assistant and to done, and both outlive it in this test.
    auto running = [](SetupAssistant& assistant,
                      std::optional<bool>& finished) -> QCoro::Task<void> {
        auto refreshing = assistant.refresh();
        co_await refreshing;
        finished = true;
    }(*f.assistant, done);
    ASSERT_TRUE(pumpUntil([&] { return f.notifications.gate.waiting() == 1; }));
    // The refresh counts as under way while its notification read waits at the gate.
    EXPECT_TRUE(f.assistant->isRefreshing());
    f.notifications.gate.open();
    ASSERT_TRUE(pumpUntil([&] { return done.has_value(); }));
    EXPECT_FALSE(f.assistant->isRefreshing());
}

} // namespace
} // namespace wyndlark
