/*
 * Tests ending a session through core->ending.end and SessionManager::end: the notification each
 * outcome posts, and whether a retry is left pending. Each case builds a harness, usually starts a
 * session, arranges a failure, ends it and checks the outcome, the posted notifications, and the
 * endRetry timer against lifecycle.pendingEnd. Other tests cover a lock held elsewhere, a command
 * still running, an unreadable journal, and a kept session.json. They also check which ends raise
 * a phone alert and that the manager's own retry finishes the restore. Time moves only through
 * harness.clock.advance, and queued work runs through pumpUntil.
 */
#include "support/SessionHarness.h"

#include "app/session/PhoneAlertRules.h"
#include "app/session/SessionManager.h"
#include "support/Files.h"
#include "support/RecordingPhoneAlerts.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::finish;
using testkit::pumpUntil;
using testkit::RecordingNotifier;
using testkit::SessionHarness;

using Posted = RecordingNotifier::Posted;

// Runs the end coroutine to completion and returns its outcome.
EndOutcome endNow(SessionHarness& harness, EndReason reason) {
    return finish(harness.core->ending.end(reason));
}

// An unfinished pmset command with pid 4242; the still-running outcome reports that pid, and
// markExited later stands for its exit.
std::shared_ptr<UnfinishedCommand> leftRunning() {
    return std::make_shared<UnfinishedCommand>(
        QStringLiteral("/usr/bin/pmset"),
        QStringList{QStringLiteral("-a"), QStringLiteral("disablesleep"), QStringLiteral("0")},
        4242, std::nullopt);
}

// Wraps the command in a still-running error whose reason is a 20 s timeout, the failure the fake
// sleep guard returns for the sleep restore.
SleepGuardFailure stillRunningFailure(std::shared_ptr<UnfinishedCommand> command) {
    return CommandError(CommandStillRunningError{
        std::move(command), CommandStillRunningError::Reason::timeout(runtime::Seconds(20)),
        runtime::Seconds(3)});
}

TEST(SessionEnd, EachOutcomeTellsTheUserWithItsOwnTexts) {
    // Shared fragment of every text that promises a retry; each case appends what the retry waits
    // for.
    const QString retry = " Wyndlark retries in 30 s; do not quit until ";
    struct Case {
        const char* name;
        EndReason reason;
        bool withSession;
        // Runs after the optional start and before the end, to plant the failure or state the case
        // is about.
        std::function<void(SessionHarness&)> arrange;
        EndOutcome outcome;
        std::vector<Posted> posted;
        bool retryScheduled;
    };
    const SleepGuardFailure denied = SleepGuardError{"pmset", 1, "denied"};
    const std::vector<Case> cases = {
        {"the user's end, everything undone",
         EndReason::user,
         true,
         {},
         EndOutcome::Restored{},
         {{"Session ended", "Ended by you. Sleep is back to normal."}},
         false},
        {"a failed start",
         EndReason::startFailed,
         true,
         {},
         EndOutcome::Restored{},
         {{"Session not started",
           "Wyndlark could not disable sleep, so no session was started. Sleep is back to "
           "normal."}},
         false},
        {"the timer with no session left",
         EndReason::timer,
         false,
         {},
         EndOutcome::Restored{},
         {{"Session restored", "Time is up. Sleep is back to normal."}},
         false},
        {"an output still waiting for its device",
         EndReason::backstop,
         false,
         [](SessionHarness& h) {
             // Journal holding a saved audio output whose device is published as not connected, so
             // the restore leaves it muted and the text names it by its label.
             RuntimeState journal;
             journal.savedAudioOutputs = {{"usb-dac", "DAC", 0.5f, false, {}}};
             ASSERT_TRUE(h.core->journal.persist(journal));
             h.core->published.setAudioDevicesNotConnected({"usb-dac"});
         },
         EndOutcome::Restored{},
         {{"Sleep restored",
           "A previous session left changes behind. Sleep is back to normal. DAC was not "
           "connected, so it is still muted. Wyndlark restores its volume when it reconnects "
           "while Wyndlark is running, or at the next launch."}},
         false},
        {"sleep left journaled, the agent armed",
         EndReason::timer,
         true,
         [&](SessionHarness& h) { h.sleepGuard.sleepFailure = denied; },
         EndOutcome::Incomplete{true},
         {{"Restore incomplete", "could not restore sleep: " + denied.description() +
                                     ". The recovery agent retries every minute."}},
         false},
        {"sleep left journaled, the agent not armed",
         EndReason::timer,
         true,
         [&](SessionHarness& h) {
             // Sleep restore and agent arming both fail, giving Incomplete{false} and a 30 s
             // retry.
             h.sleepGuard.sleepFailure = denied;
             h.backstop.failure = BackstopError(BackstopError::ScriptMissing{"backstop.sh"});
         },
         EndOutcome::Incomplete{false},
         {{"Restore incomplete",
           "recovery agent could not be confirmed: " +
               BackstopError(BackstopError::ScriptMissing{"backstop.sh"}).description() + "." +
               retry + "it is restored."}},
         true},
        {"a reading owed to a clean journal",
         EndReason::user,
         true,
         [](SessionHarness& h) {
             // Owed as a failed journal write leaves it, after the restore's own writes.
             h.core->hooks.stopServices = [&h] {
                 // Owing the reading from stopServices makes it still owed when the end checks the
                 // journal, which yields Incomplete{false} and a retry.
                 h.core->journal.owe([](OwedEdits& o) { o.displayReadLit = 0.6f; });
             };
         },
         EndOutcome::Incomplete{false},
         {{"Restore incomplete", "state.json could not record a reading of the display "
                                 "brightness kept after a refused restore." +
                                     retry + "state.json can be written."}},
         true},
        {"session.json cannot be removed",
         EndReason::user,
         true,
         [](SessionHarness& h) {
             // A non-empty directory in place of session.json makes its removal fail, so the
             // session file is retained; the OS error text varies, so only the notification's
             // prefix and suffix are checked below.
             QFile::remove(h.file(Store::sessionFileName));
             ASSERT_TRUE(QDir().mkpath(h.file(Store::sessionFileName) + "/inside"));
         },
         EndOutcome::SessionRetained{},
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.build();
        if (c.withSession) {
            // Starts a session with argument 600, so the end has something to undo.
            finish(harness.core->starting.start(600));
            ASSERT_TRUE(harness.core->published.session());
        }
        if (c.arrange) {
            c.arrange(harness);
        }
        const EndOutcome outcome = endNow(harness, c.reason);
        EXPECT_EQ(outcome.description(), c.outcome.description());
        if (outcome.as<EndOutcome::SessionRetained>()) {
            ASSERT_EQ(harness.notifier.posted.size(), 1u);
            EXPECT_EQ(harness.notifier.posted.front().title, "Restore incomplete");
            EXPECT_TRUE(harness.notifier.posted.front().body.startsWith(
                "session.json could not be removed ("));
            EXPECT_TRUE(harness.notifier.posted.front().body.endsWith(retry + "it is gone."));
            EXPECT_TRUE(
                harness.core->published.lastError()->startsWith("could not remove session.json: "));
        } else {
            EXPECT_EQ(harness.notifier.posted, c.posted);
        }
        // In every case a scheduled retry goes with a pending end, and no timer goes with none.
        EXPECT_EQ(harness.core->endRetry.isScheduled(), c.retryScheduled);
        EXPECT_EQ(harness.core->lifecycle.pendingEnd.has_value(), c.retryScheduled);
        // Whatever the outcome, the published session, countdown, deadline and timers are all
        // cleared.
        EXPECT_FALSE(harness.core->published.session());
        EXPECT_EQ(harness.core->published.countdownText(), "");
        EXPECT_FALSE(harness.core->published.scheduledDeadline());
        EXPECT_FALSE(harness.core->timers.deadlineArmed());
        EXPECT_FALSE(harness.core->timers.countdownRunning());
    }
}

TEST(SessionEnd, ABusyLockIsReportedAndRetriedAfterThirtySeconds) {
    SessionHarness harness;
    harness.build();
    // Holds the recovery lock as another process would until release.
    auto other = harness.takeLock();
    ASSERT_TRUE(other);
    bool done = false;
    std::optional<EndOutcome> outcome;
    const auto body = [&]() -> QCoro::Task<void> {
        auto e = harness.core->ending.end(EndReason::timer);
        outcome = co_await e;
        done = true;
    };
    auto ending = body();
    // The lock is polled on the manual clock for up to 10 s.
    ASSERT_TRUE(pumpUntil([&] {
        // Each poll moves the manual clock 0.05 s, so the end's lock wait runs out without real
        // time passing.
        harness.clock.advance(runtime::Seconds(0.05));
        return done;
    }));
    other->release();
    EXPECT_EQ(outcome, EndOutcome(EndOutcome::Locked{}));
    EXPECT_EQ(harness.notifier.titled("Session not ended"),
              (std::vector<Posted>{{"Session not ended",
                                    "The recovery lock is held by another process, so nothing was "
                                    "changed. The session is still active; Wyndlark retries in 30 "
                                    "s."}}));
    // The end stays pending, and its retry fires at 30 s, not at 29.9 s, as the next steps check.
    EXPECT_EQ(harness.core->lifecycle.pendingEnd, EndReason::timer);
    harness.clock.advance(runtime::Seconds(29.9));
    EXPECT_TRUE(harness.ends.empty());
    harness.clock.advance(runtime::Seconds(0.1));
    ASSERT_TRUE(pumpUntil([&] { return !harness.ends.empty(); }));
    EXPECT_EQ(harness.ends, std::vector<EndReason>{EndReason::timer});
}

TEST(SessionEnd, AFailedArmIsRetriedOnceAfterThirtySecondsAndANewEndDropsTheTimer) {
    SessionHarness harness;
    harness.build();
    finish(harness.core->starting.start(600));
    harness.sleepGuard.sleepFailure = SleepGuardError{"pmset", 1, "denied"};
    harness.backstop.failure = BackstopError(BackstopError::ScriptMissing{"backstop.sh"});
    ASSERT_EQ(endNow(harness, EndReason::user), EndOutcome(EndOutcome::Incomplete{false}));
    EXPECT_TRUE(harness.core->endRetry.isScheduled());
    // Ticket before the next end, to check that that end bumps it by exactly one.
    const auto ticket = harness.core->lifecycle.endTicket;

    harness.clock.advance(runtime::Seconds(30));
    ASSERT_TRUE(pumpUntil([&] { return !harness.ends.empty(); }));
    EXPECT_EQ(harness.ends, std::vector<EndReason>{EndReason::user});

    // Another end while a retry waits drops that retry before it queues.
    harness.core->endRetry.schedule(EndReason::user);
    harness.sleepGuard.sleepFailure.reset();
    harness.backstop.failure.reset();
    EXPECT_EQ(endNow(harness, EndReason::user), EndOutcome(EndOutcome::Restored{}));
    EXPECT_EQ(harness.core->lifecycle.endTicket, ticket + 1);
    EXPECT_FALSE(harness.core->endRetry.isScheduled());
    EXPECT_FALSE(harness.core->lifecycle.pendingEnd);
    harness.clock.advance(runtime::Seconds(60));
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.ends.size(), 1u);
}

TEST(SessionEnd, AQuitLeftBehindARunningCommandIsRetriedAsTheUsersEndWhenItExits) {
    SessionHarness harness;
    harness.build();
    finish(harness.core->starting.start(600));
    const auto command = leftRunning();
    harness.sleepGuard.sleepFailure = stillRunningFailure(command);

    // A quit whose sleep restore is blocked by a still-running command reports its pid, posts no
    // "Session ended", cancels the quit and keeps the end pending with no timer.
    const EndOutcome outcome = endNow(harness, EndReason::quit);

    EXPECT_EQ(outcome, EndOutcome(EndOutcome::PrivilegedCommandRunning{4242}));
    EXPECT_TRUE(harness.notifier.titled("Session ended").empty());
    EXPECT_FALSE(harness.core->lifecycle.quitRequested);
    EXPECT_EQ(harness.core->lifecycle.pendingEnd, EndReason::quit);
    EXPECT_FALSE(harness.core->endRetry.isScheduled()) << "the command's exit retries, no timer";
    // The command's exit is what triggers the retry, which runs as the user's end rather than a
    // quit.
    command->markExited(0);
    ASSERT_TRUE(pumpUntil([&] { return !harness.ends.empty(); }));
    EXPECT_EQ(harness.ends, std::vector<EndReason>{EndReason::user});
}

TEST(SessionEnd, AnUnreadableJournalKeepsTheEndPendingWithoutATimer) {
    SessionHarness harness;
    harness.build();
    // "{" is not valid JSON, so state.json cannot be read and the end stops with
    // JournalUnreadable, pending but with no timer.
    testkit::writeFile(harness.file(Store::stateFileName), "{", 0600);
    EXPECT_EQ(endNow(harness, EndReason::user), EndOutcome(EndOutcome::JournalUnreadable{}));
    EXPECT_EQ(harness.core->lifecycle.pendingEnd, EndReason::user);
    EXPECT_FALSE(harness.core->endRetry.isScheduled());
}

TEST(SessionEnd, AKeptSessionFileIsForgottenWhenGoneAndMovedAsideWhenThere) {
    {
        SCOPED_TRACE("gone");
        SessionHarness harness;
        harness.build();
        // Marked as kept with no file present: the end forgets the mark and logs that the file is
        // gone.
        harness.core->lifecycle.keptSessionFile = KeptSessionFile::notASession;
        EXPECT_EQ(endNow(harness, EndReason::user), EndOutcome(EndOutcome::Restored{}));
        EXPECT_FALSE(harness.core->lifecycle.keptSessionFile);
        EXPECT_TRUE(harness.log.infos().contains("session.json that is not a session is gone"));
    }
    {
        SCOPED_TRACE("moved aside");
        SessionHarness harness;
        harness.build();
        // A session.json holding "[]" is marked unreadable; the end posts a notification and
        // removes it from its place.
        testkit::writeFile(harness.file(Store::sessionFileName), "[]", 0600);
        harness.core->lifecycle.keptSessionFile = KeptSessionFile::cannotBeRead;
        EXPECT_EQ(endNow(harness, EndReason::user), EndOutcome(EndOutcome::Restored{}));
        ASSERT_FALSE(harness.notifier.titled("Session file unreadable").empty());
        EXPECT_FALSE(QFile::exists(harness.file(Store::sessionFileName)));
    }
}

TEST(PhoneAlertRules, OnlyAnEndThatWentWrongForAReasonOfItsOwnAlerts) {
    // Only a timer end that met the lock raises sessionEndedError; the user's and quit ends, a
    // failed start, and a restored end raise nothing.
    EXPECT_FALSE(PhoneAlertRules::incompleteEndKind(EndReason::user, EndOutcome::Locked{}));
    EXPECT_FALSE(PhoneAlertRules::incompleteEndKind(EndReason::quit, EndOutcome::Locked{}));
    EXPECT_FALSE(
        PhoneAlertRules::incompleteEndKind(EndReason::startFailed, EndOutcome::Incomplete{false}));
    EXPECT_FALSE(PhoneAlertRules::incompleteEndKind(EndReason::timer, EndOutcome::Restored{}));
    EXPECT_EQ(PhoneAlertRules::incompleteEndKind(EndReason::timer, EndOutcome::Locked{}),
              PhoneAlertKind::sessionEndedError);
}

// SessionManager is built directly so its alert sink can be set before start.
TEST(SessionManager, AnEndThatWentWrongRaisesThePhoneAlertAndStopsTheServices) {
    SessionHarness harness;
    auto manager =
        std::make_unique<SessionManager>(harness.paths, harness.collaborators(), harness.clock,
                                         harness.options(), RuntimeState{}, Config());
    auto alerts = std::make_shared<testkit::RecordingPhoneAlerts>();
    manager->setAlerts(alerts);
    finish(manager->start(600));
    ASSERT_TRUE(manager->isActive());
    harness.sleepGuard.sleepFailure = SleepGuardError{"pmset", 1, "denied"};
    harness.backstop.failure = BackstopError(BackstopError::ScriptMissing{"backstop.sh"});
    // A battery-floor end that leaves sleep unrestored and the agent unarmed raises exactly one
    // phone alert.
    EXPECT_EQ(finish(manager->end(EndReason::batteryFloor)),
              EndOutcome(EndOutcome::Incomplete{false}));
    ASSERT_EQ(alerts->raised.size(), 1u);
    EXPECT_EQ(alerts->raised.front().kind, PhoneAlertKind::sessionEndedError);

    // The retry is the manager's own end, 30 s later, and this time it restores everything; the
    // session was gone by then.
    harness.sleepGuard.sleepFailure.reset();
    harness.backstop.failure.reset();
    // The retry runs 30 s later as the manager's own end, restores everything, posts the battery
    // text, empties the journal and raises no second alert.
    harness.clock.advance(runtime::Seconds(30));
    ASSERT_TRUE(pumpUntil([&] { return !harness.notifier.titled("Session restored").empty(); }));
    EXPECT_EQ(harness.notifier.posted.back().body,
              "Battery fell below 10%. Sleep is back to normal.");
    EXPECT_EQ(harness.journalOnDisk(), RuntimeState{});
    EXPECT_EQ(alerts->raised.size(), 1u);
}

} // namespace
} // namespace wyndlark
