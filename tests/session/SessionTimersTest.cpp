/*
 * Tests session timing and end wording. The countdown shape is picked from the whole session
 * length, ticks land on whole seconds and stop when paused, and a deadline fired early by a
 * wall-clock step is re-armed. A deadline passing while a user end waits gives one end, the helper
 * watch warns once per loss, and EndTexts builds each title and body.
 */
#include "support/SessionHarness.h"

#include "app/session/SessionManager.h"
#include "app/session/SessionMath.h"
#include "app/session/lifecycle/EndTexts.h"
#include "support/RecordingPhoneAlerts.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::finish;
using testkit::pumpUntil;
using testkit::SessionHarness;

TEST(SessionTimers, TheCountdownShapeFollowsTheWholeSession) {
    struct Case {
        double length;
        CountdownShape shape;
    };
    // Under an hour gives minutes, from 3600 s hours, and from 86400 s days, judged by the length
    // asked for, not the time left.
    for (const Case& c : {Case{3599, CountdownShape::minutes}, Case{3600, CountdownShape::hours},
                          Case{86400, CountdownShape::days}}) {
        SCOPED_TRACE(c.length);
        SessionHarness harness;
        harness.build();
        finish(harness.core->starting.start(c.length));
        EXPECT_EQ(harness.core->published.countdownText(),
                  SessionMath::formatCountdown(c.length, c.shape));
        // Past the end, before the end ran: nothing negative.
        harness.core->timers.stopTimers();
        harness.clock.advance(runtime::Seconds(c.length + 5));
        harness.core->timers.refreshCountdown();
        EXPECT_EQ(harness.core->published.countdownText(),
                  SessionMath::formatCountdown(0, c.shape));
        EXPECT_EQ(harness.core->published.remainingText(), SessionMath::formatRemaining(0));
    }
}

TEST(SessionTimers, TheCountdownTicksOnWholeSecondsAndStopsWhileTheLidIsClosed) {
    SessionHarness harness;
    // Wall time starts 0.25 s past a whole second, so the 600.5 s session ends 0.75 s past one.
    // The first text rounds 600.5 up to 10:01. At +0.74 the remaining 599.76 would read 10:00, but
    // no tick has come. At +0.75 the tick lands on the second and shows 10:00.
    harness.clock.setWallTime(runtime::wallTime(runtime::ManualClock::kDefaultStart + 0.25));
    harness.build();
    // Ends at a fraction past a whole second, so a refresh before the tick would show.
    finish(harness.core->starting.start(600.5));
    EXPECT_EQ(harness.core->published.countdownText(), "10:01");
    harness.clock.advance(runtime::Seconds(0.74));
    EXPECT_EQ(harness.core->published.countdownText(), "10:01") << "no tick before the second";
    harness.clock.advance(runtime::Seconds(0.01));
    EXPECT_EQ(harness.core->published.countdownText(), "10:00") << "at the next whole second";
    harness.clock.advance(runtime::Seconds(1));
    EXPECT_EQ(harness.core->published.countdownText(), "09:59");

    // Pausing stops the countdown, so the text stays at 09:59 for the next five seconds.
    harness.core->timers.pauseCountdown();
    harness.clock.advance(runtime::Seconds(5));
    EXPECT_EQ(harness.core->published.countdownText(), "09:59");
    EXPECT_FALSE(harness.core->timers.countdownRunning());
}

TEST(SessionTimers, ADeadlineFiredEarlyIsArmedAgainAndEndsOnlyAtTheEnd) {
    SessionHarness harness;
    harness.build();
    finish(harness.core->starting.start(60));
    const auto deadline = harness.core->published.scheduledDeadline();
    // The wall clock steps back a hundredth of a second: the timer fires early as it sees it.
    harness.clock.setWallTime(harness.clock.now() - runtime::Seconds(0.01));
    harness.clock.advance(runtime::Seconds(60));
    QCoreApplication::processEvents();
    // The early firing re-arms the same deadline and asks for no end.
    ASSERT_TRUE(pumpUntil([&] { return harness.core->timers.deadlineArmed(); }));
    EXPECT_TRUE(harness.ends.empty());
    EXPECT_EQ(harness.core->published.scheduledDeadline(), deadline);
    // As pinned here, the end comes 50 ms after the early firing: not at 49 ms, and not at the 10
    // ms the wall clock had left.
    harness.clock.advance(runtime::Seconds(0.049));
    QCoreApplication::processEvents();
    EXPECT_TRUE(harness.ends.empty());
    harness.clock.advance(runtime::Seconds(0.001));
    ASSERT_TRUE(pumpUntil([&] { return !harness.ends.empty(); }));
    EXPECT_EQ(harness.ends, std::vector<EndReason>{EndReason::timer});
}

// The user's end waits in the queue when the deadline passes: the session is still published, but
// its end is already asked for, so the deadline asks for none of its own. One end, one
// notification.
TEST(SessionTimers, TheDeadlinePassingWhileAnEndWaitsInTheQueueEndsTheSessionOnce) {
    // Built directly, with an empty journal and default Config, so the public start, end and
    // exclusive entry points are the ones tested.
    SessionHarness harness;
    SessionManager manager(harness.paths, harness.collaborators(), harness.clock, harness.options(),
                           RuntimeState{}, Config());
    finish(manager.start(60));
    ASSERT_TRUE(manager.isActive());
    // A transaction ahead holds the queue.
    testkit::Gate queue;
    queue.close();
    // This transaction waits on the gate, holding the queue so the user's end queues behind it.
    auto holding = manager.exclusive<void>(QStringLiteral("held"), std::nullopt,
                                           [&queue](RecoveryLock::Held) -> QCoro::Task<void> {
                                               auto passing = queue.pass();
                                               co_await passing;
                                           });
    ASSERT_TRUE(pumpUntil([&] { return queue.waiting() == 1; }));
    auto ending = manager.end(EndReason::user);

    // The deadline passes while the user's end still waits; the gate opens only afterward.
    harness.clock.advance(runtime::Seconds(60));
    queue.open();
    EXPECT_EQ(finish(std::move(ending)), EndOutcome(EndOutcome::Restored{}));
    // Whatever the deadline queued has run once a transaction queued after it has.
    finish(manager.exclusive<void>(QStringLiteral("after"), std::nullopt,
                                   [](RecoveryLock::Held) -> QCoro::Task<void> { co_return; }));

    EXPECT_EQ(harness.notifier.posted,
              (std::vector<testkit::RecordingNotifier::Posted>{
                  {"Session ended", "Ended by you. Sleep is back to normal."}}));
    // Only the user's end bumped the ticket.
    EXPECT_EQ(manager.endTicket(), 1u);
}

// Each 15 s probe warns when the helper is not enabled and no sudoers rule exists. The warning is
// raised once per loss, cleared when the helper is enabled or a rule covers it, and raised again
// on a new loss.
TEST(SessionTimers, TheHelperWatchWarnsOnceForEachLoss) {
    const QString warning = "The helper was turned off during a session. This Mac will not sleep "
                            "until you turn it on again in System Settings, under Login Items.";
    SessionHarness harness;
    harness.watchHelper = true;
    harness.build();
    std::vector<PhoneAlertKind> alerts;
    harness.core->hooks.raiseAlert = [&](PhoneAlertKind kind) { alerts.push_back(kind); };
    harness.daemon.current = LoginItemStatus::NotRegistered{};
    finish(harness.core->starting.start(3600));

    // The first probe follows the start; the notification and alert are checked after queued
    // events run.
    ASSERT_TRUE(pumpUntil([&] { return harness.sudoers.probes == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.core->published.helperLostWarning(), warning);
    EXPECT_EQ(harness.notifier.titled("Helper turned off").size(), 1u);
    EXPECT_EQ(alerts, std::vector<PhoneAlertKind>{PhoneAlertKind::helperLost});
    EXPECT_EQ(harness.log.errors(), QStringList{"helper is not registered during a session and "
                                                "there is no sudoers rule: the Mac will not sleep "
                                                "until it is enabled again"});

    harness.clock.advance(runtime::Seconds(15));
    ASSERT_TRUE(pumpUntil([&] { return harness.sudoers.probes == 2; }));
    // A second probe with the helper still off adds no notification.
    EXPECT_EQ(harness.notifier.titled("Helper turned off").size(), 1u) << "told once per loss";

    harness.daemon.current = LoginItemStatus::Enabled{};
    harness.clock.advance(runtime::Seconds(15));
    ASSERT_TRUE(pumpUntil([&] { return !harness.core->published.helperLostWarning(); }));
    EXPECT_TRUE(harness.log.infos().contains("helper is covering the session again"));

    // RequiresApproval alone would be a loss, but the installed rule covers the session.
    harness.daemon.current = LoginItemStatus::RequiresApproval{};
    harness.sudoers.ruleInstalled = true;
    harness.clock.advance(runtime::Seconds(15));
    ASSERT_TRUE(pumpUntil([&] { return harness.sudoers.probes == 3; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(harness.core->published.helperLostWarning()) << "a sudoers rule covers it";

    harness.sudoers.ruleInstalled = false;
    harness.clock.advance(runtime::Seconds(15));
    ASSERT_TRUE(pumpUntil([&] { return harness.core->published.helperLostWarning().has_value(); }));
    // A second loss gives a second notification and alert.
    EXPECT_EQ(harness.notifier.titled("Helper turned off").size(), 2u);
    EXPECT_EQ(alerts.size(), 2u);

    // Stopping timers clears the warning and ends probing, so 60 s later the count is still four.
    harness.core->timers.stopTimers();
    EXPECT_FALSE(harness.core->published.helperLostWarning());
    harness.clock.advance(runtime::Seconds(60));
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.sudoers.probes, 4);
}

TEST(EndTexts, TitlesAndBodies) {
    Config config;
    config.endFloor = 10;
    struct Case {
        EndReason reason;
        bool had;
        bool waiting;
        qint64 idleMinutes;
        QString title;
        QString body;
    };
    // Appended to most bodies, but not to the backstop body that says everything has been undone.
    const QString normal = " Sleep is back to normal.";
    // The title is "Session ended" whenever the session was active. Otherwise it depends on the
    // reason: "Session restored", "Sleep restored" or "Session not started". agentIdleMinutes
    // reads as at least 5 and at most 120, so 3 prints 5 and 240 prints 120. The backstop body
    // keeps the normal suffix only while something still waits.
    const std::vector<Case> cases = {
        {EndReason::timer, true, false, 10, "Session ended", "Time is up." + normal},
        {EndReason::timer, false, false, 10, "Session restored", "Time is up." + normal},
        {EndReason::user, true, false, 10, "Session ended", "Ended by you." + normal},
        {EndReason::quit, true, false, 10, "Session ended", "Wyndlark quit." + normal},
        {EndReason::batteryFloor, true, false, 10, "Session ended",
         "Battery fell below 10%." + normal},
        {EndReason::batteryUnreadable, true, false, 10, "Session ended",
         "The battery level could not be read twice in a row, so the 10% floor could not be "
         "applied." +
             normal},
        {EndReason::thermalCritical, true, false, 10, "Session ended",
         "Thermal state is critical." + normal},
        {EndReason::agentsIdle, true, false, 3, "Session ended",
         "Agent mode ended the session: Claude Code and Codex were idle for 5 min." + normal},
        {EndReason::agentsIdle, true, false, 240, "Session ended",
         "Agent mode ended the session: Claude Code and Codex were idle for 120 min." + normal},
        {EndReason::backstop, true, true, 10, "Sleep restored",
         "A previous session left changes behind." + normal},
        {EndReason::backstop, false, false, 10, "Sleep restored",
         "A previous session left changes behind; everything has been undone."},
        {EndReason::recoveryUnavailable, false, false, 10, "Session restored",
         "Wyndlark could not arm its recovery agent for the session found on disk, so it ended "
         "the session." +
             normal},
        {EndReason::startFailed, false, false, 10, "Session not started",
         "Wyndlark could not disable sleep, so no session was started." + normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.reason).toStdString());
        config.agentIdleMinutes = c.idleMinutes;
        EXPECT_EQ(EndTexts::endTitle(c.reason, c.had), c.title);
        EXPECT_EQ(EndTexts::endBody(c.reason, c.waiting, config), c.body);
    }

    // A device without a name is listed by its id, and names are joined with commas and a final
    // "and".
    EXPECT_EQ(EndTexts::stillMutedSentence({{"a", "Speakers", 0.5f, false, {}},
                                            {"b", "DAC", 0.5f, false, {}},
                                            {"usb-3", {}, 1, true, {}}}),
              "Speakers, DAC and usb-3 were not connected, so they are still muted. Wyndlark "
              "restores each one's volume when it reconnects while Wyndlark is running, or at "
              "the next launch.");
    EXPECT_EQ(EndTexts::stillMutedSentence(
                  {{"a", "Speakers", 0.5f, false, {}}, {"b", "DAC", 1, true, {}}})
                  .section(" were", 0, 0),
              "Speakers and DAC");
    // 30.9 s prints as 30 s: the retry delay is truncated to whole seconds.
    EXPECT_EQ(EndTexts::audioRetrySentence(runtime::Seconds(30.9)),
              "The recovery agent cannot restore output volume. Wyndlark tries again in 30 s "
              "while it runs, and at its next launch.");
}

} // namespace
} // namespace wyndlark
