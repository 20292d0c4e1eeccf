/*
 * Tests the launch reconcile through a SessionHarness. Each test builds the harness from an
 * optional starting journal, may write a session file timed against the manual clock, and runs the
 * reconcile. It then checks the info log, the order of sleep-guard calls, the published state, the
 * files on disk and the journal. reconcileNow runs a reconcile that gets the lock.
 * reconcileAgainstBusyLock drives one that is refused because another holder keeps the lock. That
 * refused case is what the retry and drop tests start from.
 */
#include "support/SessionHarness.h"

#include "app/session/transactions/CommandHold.h"
#include "runtime/Text.h"
#include "support/Files.h"

#include <QFile>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::finish;
using testkit::pumpUntil;
using testkit::RecordingNotifier;
using testkit::SessionHarness;

using Posted = RecordingNotifier::Posted;

// Runs one reconcile through finish and ignores its result; every caller checks the effects
// instead.
void reconcileNow(SessionHarness& harness) {
    finish(harness.core->reconcile.reconcile());
}

// The lock is polled on the manual clock for up to 10 s before the reconcile is refused.
void reconcileAgainstBusyLock(SessionHarness& harness) {
    // markFinished sets done when the reconcile ends; each pump step advances the clock 50 ms, so
    // the 10 s poll takes about 200 steps before the refusal lands.
    bool done = false;
    auto running = testkit::markFinished(harness.core->reconcile.reconcile(), done);
    ASSERT_TRUE(pumpUntil([&] {
        harness.clock.advance(runtime::Seconds(0.05));
        return done;
    }));
}

// The session started 600 s ago; fromNow 0 puts the end exactly at now, a negative value in the
// past. The ASSERT inside this void helper only returns from the helper, not from the test.
void writeSession(SessionHarness& harness, runtime::Seconds fromNow) {
    Session session;
    // The session is timed from harness.clock.now(), so no clock advance may happen between this
    // and any endsAt a test computes.
    session.startedAt = harness.clock.now() - runtime::Seconds(600);
    session.endsAt = harness.clock.now() + fromNow;
    ASSERT_TRUE(Store(harness.paths).write(session, harness.file(Store::sessionFileName)));
}

// Builds a saved output with a fixed 0.4 volume, unmuted; only the uid differs between the outputs
// a test saves.
SavedAudioOutput savedOutput(const char* uid) {
    SavedAudioOutput output;
    output.deviceUID = QString::fromLatin1(uid);
    output.volume = 0.4f;
    output.muted = false;
    return output;
}

// Keeps only the operation names in call order, so a test compares the exact sequence of
// sleep-guard calls.
std::vector<QString> sleepCalls(const SessionHarness& harness) {
    std::vector<QString> calls;
    for (const auto& call : harness.sleepGuard.calls) {
        calls.push_back(call.operation);
    }
    return calls;
}

// What the launch finds on disk decides what it does; each path ends with the sleep check, and
// only a run without a session reverts an orphaned lease.
TEST(LaunchReconcile, WhatAnEarlierRunLeftDecidesTheRestoreAndTheSleepCheck) {
    // sessionEndsIn empty means no session file is written. journal is the starting state, line is
    // an info line that must appear, sleepCalls is the exact call sequence, and sessionFileRemains
    // is whether the session file is still there afterwards.
    struct Case {
        const char* name;
        std::optional<double> sessionEndsIn;
        RuntimeState journal;
        QString line;
        std::vector<QString> sleepCalls;
        bool sessionFileRemains;
    };
    // A journal that says sleep was disabled by us; in these cases it adds setSleepDisabled ahead
    // of the lease revert and the sleep check.
    RuntimeState dirty;
    dirty.sleepDisabledByUs = true;
    RuntimeState twoOutputs;
    twoOutputs.savedAudioOutputs = {savedOutput("speakers"), savedOutput("headphones")};
    const std::vector<QString> endAndCheck = {"setSleepDisabled", "revertOrphanedLease",
                                              "isSleepDisabled"};
    const std::vector<QString> checkOnly = {"revertOrphanedLease", "isSleepDisabled"};
    // An expired session with a clean journal makes only the two check calls, while a dirty
    // journal also ends sleep first. Two saved outputs produce the "2 output device(s)" count in
    // the log line.
    const std::vector<Case> cases = {
        {"an end time equal to now has expired",
         0.0,
         {},
         "reconcile: session expired, restoring",
         checkOnly,
         false},
        {"an end time in the past", -5.0, dirty, "reconcile: session expired, restoring",
         endAndCheck, false},
        {"no session but a dirty journal", std::nullopt, dirty,
         "reconcile: no session but dirty state, restoring", endAndCheck, false},
        {"no session and a clean journal",
         std::nullopt,
         {},
         "reconcile: no session, nothing to restore",
         checkOnly,
         false},
        {"only saved outputs", std::nullopt, twoOutputs,
         "reconcile: no session; restoring the volume saved for 2 output device(s)", checkOnly,
         false},
    };
    // Each case gets a fresh harness, so no log, journal or call record carries over between
    // cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.lidClosed = false;
        // Both uids named by twoOutputs exist as devices, so the saved-output case has something
        // to restore to.
        for (const char* uid : {"speakers", "headphones"}) {
            harness.audio.devices.insert(uid, AudioOutput{uid, std::nullopt, 0.0f, true});
        }
        harness.build(c.journal);
        if (c.sessionEndsIn) {
            writeSession(harness, runtime::Seconds(*c.sessionEndsIn));
        }
        EXPECT_TRUE(harness.core->published.launchReconcileOwed());
        reconcileNow(harness);

        EXPECT_TRUE(harness.log.infos().contains(c.line))
            << harness.log.infos().join("\n").toStdString();
        EXPECT_EQ(sleepCalls(harness), c.sleepCalls);
        // No path here publishes a session. Each one ends with an empty journal on disk, removes
        // the session file and never arms the backstop.
        EXPECT_FALSE(harness.core->published.session());
        EXPECT_EQ(QFile::exists(harness.file(Store::sessionFileName)), c.sessionFileRemains);
        EXPECT_EQ(harness.journalOnDisk(), RuntimeState{});
        EXPECT_EQ(harness.backstop.arms, 0);
        EXPECT_FALSE(harness.core->published.launchReconcileOwed());
        // The saved outputs are restored once, not as a retry of a failed restore.
        EXPECT_EQ(harness.core->audio.retriesLeft(), AudioRestore::kRetries);
    }
}

// A valid session is resumed: backstop, sleep intent, lease, sleep, timers, services. With the lid
// open the earlier lid-close actions are undone; closed or unknown they stay, and only a closed
// lid stops the countdown.
TEST(LaunchReconcile, AValidSessionResumesAndTheLidDecidesTheLidCloseActions) {
    // lidClosed as nullopt means the lid state is unknown. actionsKept says whether the journaled
    // brightness survives, and keptLine is empty when no keep line is expected.
    struct Case {
        const char* name;
        std::optional<bool> lidClosed;
        bool actionsKept;
        bool countdownRuns;
        QString keptLine;
    };
    const std::vector<Case> cases = {
        {"lid open", false, false, true, ""},
        {"lid closed", true, true, false, "reconcile: lid closed, keeping lid-close actions"},
        {"lid unknown", std::nullopt, true, true,
         "reconcile: lid unknown, keeping lid-close actions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.lidClosed = c.lidClosed;
        RuntimeState journal;
        // A saved brightness of 0.8 with the display at 0 stands for a lid-close action already
        // applied; only the open-lid case clears it from the journal.
        journal.savedDisplayBrightness = 0.8f;
        harness.display.level = 0.0f;
        harness.build(journal);
        int servicesStarted = 0;
        // The hook counts service starts; a resumed session must start them exactly once.
        harness.core->hooks.startServices = [&] { ++servicesStarted; };
        writeSession(harness, runtime::Seconds(1800));
        // Computed right after writeSession with no clock advance, so it equals the written end
        // time exactly.
        const runtime::WallTime endsAt = harness.clock.now() + runtime::Seconds(1800);

        reconcileNow(harness);

        ASSERT_TRUE(harness.core->published.session());
        EXPECT_EQ(harness.core->published.session()->endsAt, endsAt);
        // A resumed session takes the lease and disables sleep only; the revert and sleep check of
        // the no-session paths do not appear.
        EXPECT_EQ(sleepCalls(harness), (std::vector<QString>{"holdLease", "setSleepDisabled"}));
        EXPECT_TRUE(harness.sleepGuard.sleepDisabled);
        EXPECT_EQ(harness.backstop.arms, 1);
        EXPECT_TRUE(harness.journalOnDisk().sleepDisabledByUs);
        EXPECT_TRUE(harness.log.infos().contains("reconcile: session valid until " +
                                                 text::iso8601(endsAt)));
        EXPECT_EQ(harness.journalOnDisk().savedDisplayBrightness.has_value(), c.actionsKept);
        EXPECT_EQ(harness.log.infos().contains(c.keptLine), !c.keptLine.isEmpty());
        // Only a closed lid pauses the countdown, yet the deadline is armed and published in all
        // three cases.
        EXPECT_EQ(harness.core->timers.countdownPaused, !c.countdownRuns);
        EXPECT_EQ(harness.core->timers.countdownRunning(), c.countdownRuns);
        EXPECT_TRUE(harness.core->timers.deadlineArmed());
        EXPECT_EQ(harness.core->published.scheduledDeadline(), endsAt);
        EXPECT_EQ(servicesStarted, 1);
        EXPECT_FALSE(harness.core->published.launchReconcileOwed());
    }
}

// A privileged command left running by the lease or the sleep change keeps the lock: the session
// is not resumed, and its end follows the command's exit.
TEST(LaunchReconcile, ACommandStillRunningAtResumeClearsTheSessionAndHoldsTheLock) {
    SessionHarness harness;
    harness.lidClosed = false;
    harness.build();
    writeSession(harness, runtime::Seconds(1800));
    int servicesStarted = 0;
    harness.core->hooks.startServices = [&] { ++servicesStarted; };
    std::unique_ptr<testkit::LockHoldingChild> child;
    // The callback runs inside each sleep-guard call; the child guard makes only the first
    // setSleepDisabled spawn a lock-holding child.
    harness.sleepGuard.during = [&](const testkit::FakeSleepGuard::Call& call) {
        if (call.operation != "setSleepDisabled" || child) {
            return;
        }
        // The transaction's own lock is what the command inherited.
        child = std::make_unique<testkit::LockHoldingChild>(*harness.sleepGuard.lastHeld,
                                                            harness.home.filePath("release"));
        // Makes that setSleepDisabled call fail with a still-running error that names the child's
        // command, so the session is dropped while the child keeps the lock.
        harness.sleepGuard.sleepFailure = CommandError(CommandStillRunningError{
            child->command, CommandStillRunningError::Reason::timeout(runtime::Seconds(20)),
            runtime::Seconds(3)});
    };

    reconcileNow(harness);

    // With the command unfinished, nothing is resumed. A warning is published, the
    // unfinished-command file is written, the lock stays taken and the end is pending as
    // recovery-unavailable.
    EXPECT_FALSE(harness.core->published.session());
    EXPECT_EQ(servicesStarted, 0);
    EXPECT_TRUE(harness.core->published.commandWarning());
    EXPECT_TRUE(QFile::exists(harness.file(Store::unfinishedCommandFileName)));
    EXPECT_FALSE(harness.lockIsFree());
    EXPECT_EQ(harness.core->lifecycle.pendingEnd, EndReason::recoveryUnavailable);

    // The failure is cleared and ends are allowed to run in a transaction before the child exits.
    // Once it exits, the pending end can run and the lock becomes free.
    harness.sleepGuard.sleepFailure.reset();
    harness.runEndsInTransaction = true;
    child->exit(0);
    ASSERT_TRUE(pumpUntil([&] { return harness.lockIsFree(); }));
}

// A kept brightness is tried once more without a session; when it still cannot be written the
// journal ends as a dirty one.
TEST(LaunchReconcile, AKeptBrightnessIsTriedAgainAndEndsTheJournalWhenItFails) {
    // The same kept brightness is run once with a display write that succeeds and once with one
    // that fails.
    for (const bool writeFails : {false, true}) {
        SCOPED_TRACE(writeFails ? "the write fails" : "the write succeeds");
        SessionHarness harness;
        harness.lidClosed = false;
        RuntimeState journal;
        journal.savedDisplayBrightness = 0.7f;
        // The refused flag marks 0.7 as a level kept after an earlier refused restore; a reconcile
        // without a session tries to write it again.
        journal.displayRestoreRefused = true;
        harness.display.level = 0.0f;
        if (writeFails) {
            harness.display.setFailure = DisplayPowerError{"not permitted"};
        }
        harness.build(journal);

        reconcileNow(harness);

        const QStringList infos = harness.log.infos();
        EXPECT_TRUE(infos.contains("reconcile: no session; trying again the brightness kept "
                                   "after a refused restore"));
        EXPECT_EQ(infos.contains("reconcile: a kept brightness failed to restore; ending as for "
                                 "a dirty journal"),
                  writeFails);
        EXPECT_FALSE(infos.contains("reconcile: no session, nothing to restore"));
        // The first level written is 0.7 in both cases, because the write is attempted even when
        // it fails.
        EXPECT_EQ(harness.display.levelsSet.front(), 0.7f);
        if (!writeFails) {
            // The journal is only known to be clean after a successful write; a failed one ends
            // the journal as a dirty one.
            EXPECT_EQ(harness.journalOnDisk(), RuntimeState{});
        }
        // Either way the run still ends with the sleep check.
        EXPECT_EQ(sleepCalls(harness).back(), "isSleepDisabled");
    }
}

// A refused reconcile is tried again every 30 s on the clock for as long as it is refused, and
// stays owed until it runs.
TEST(LaunchReconcile, ARefusedReconcileRetriesEveryThirtySecondsWithoutLimit) {
    SessionHarness harness;
    harness.build();
    writeSession(harness, runtime::Seconds(3600));
    auto other = harness.takeLock();
    ASSERT_TRUE(other);
    reconcileAgainstBusyLock(harness);
    EXPECT_TRUE(harness.core->reconcile.isRetryScheduled());
    EXPECT_TRUE(harness.core->published.launchReconcileOwed());
    const QString retrying = "retrying the launch reconcile";

    // On each of three rounds, 29.9 s fires nothing, and the next 0.1 s reaches the 30 s retry.
    // Pumping in 50 ms steps then waits for the retry to be logged and scheduled again, since that
    // retry also polls the lock for 10 s and is refused.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        harness.log.clear();
        harness.clock.advance(runtime::Seconds(29.9));
        EXPECT_FALSE(harness.log.infos().contains(retrying));
        harness.clock.advance(runtime::Seconds(0.1));
        ASSERT_TRUE(pumpUntil([&] {
            harness.clock.advance(runtime::Seconds(0.05));
            return harness.log.infos().contains(retrying) &&
                   harness.core->reconcile.isRetryScheduled();
        }));
        EXPECT_FALSE(harness.core->published.session());
    }

    // Once the lock is released, the next retry 30 s later resumes the 3600 s session that was
    // written before the refusals.
    other->release();
    harness.clock.advance(runtime::Seconds(30));
    ASSERT_TRUE(pumpUntil([&] { return harness.core->published.session().has_value(); }));
    EXPECT_FALSE(harness.core->reconcile.isRetryScheduled());
    // The owed flag is waited for on its own because it need not clear at the same moment the
    // session is published.
    ASSERT_TRUE(pumpUntil([&] { return !harness.core->published.launchReconcileOwed(); }));
}

// A session started or an end asked for after a refusal drops the reconcile for good.
TEST(LaunchReconcile, ASessionOrAnEndAfterARefusalDropsTheRetry) {
    for (const bool start : {true, false}) {
        SCOPED_TRACE(start ? "a session started" : "an end asked for");
        SessionHarness harness;
        harness.build();
        auto other = harness.takeLock();
        ASSERT_TRUE(other);
        reconcileAgainstBusyLock(harness);
        ASSERT_TRUE(harness.core->reconcile.isRetryScheduled());
        other->release();
        if (start) {
            // A session is started and then ended, so neither case leaves a session behind when
            // the retry fires.
            finish(harness.core->starting.start(600));
            ASSERT_TRUE(harness.core->published.session());
            finish(harness.core->ending.end(EndReason::user));
        } else {
            (void)finish(harness.core->ending.end(EndReason::user));
        }
        // Clearing the calls and the log leaves only what the retry itself does.
        harness.sleepGuard.calls.clear();
        harness.log.clear();

        // The retry due 30 s after the refusal only logs its drop; it makes no sleep call and
        // schedules nothing.
        harness.clock.advance(runtime::Seconds(30));
        ASSERT_TRUE(pumpUntil([&] { return !harness.core->published.launchReconcileOwed(); }));
        EXPECT_EQ(harness.log.infos(),
                  QStringList{"launch reconcile dropped: a session was started or an end "
                              "requested since it was refused"});
        EXPECT_TRUE(harness.sleepGuard.calls.empty());
        EXPECT_FALSE(harness.core->reconcile.isRetryScheduled());
    }
}

// Sleep disabled by something else is reported once per process; the warning clears without a
// notification once sleep reads 0 again. Journaled as ours, it is only logged.
TEST(LaunchReconcile, ForeignSleepIsAnnouncedOncePerProcessAndClearedByTheRecheck) {
    SessionHarness harness;
    harness.build();
    // Sleep reads as disabled while the journal does not claim it, which makes it foreign.
    harness.sleepGuard.sleepDisabled = true;
    // Two reconciles in one process post a single notification; the second only logs the line with
    // "(already reported)".
    reconcileNow(harness);
    reconcileNow(harness);
    const QString line = LaunchReconcile::foreignSleepLine();
    EXPECT_EQ(line, "Sleep is disabled by something other than Wyndlark; to re-enable it: sudo "
                    "pmset -a disablesleep 0");
    EXPECT_EQ(harness.core->published.foreignSleepWarning(), line);
    EXPECT_EQ(harness.notifier.titled("Sleep is disabled by something else").size(), 1u);
    EXPECT_TRUE(harness.log.infos().contains("reconcile: " + line + " (already reported)"));

    // A recheck keeps the warning while sleep is still disabled. Once sleep reads as enabled, it
    // clears the warning without posting anything, so the count stays at 1.
    finish(harness.core->reconcile.recheckForeignSleep());
    EXPECT_EQ(harness.core->published.foreignSleepWarning(), line) << "still disabled";
    harness.sleepGuard.sleepDisabled = false;
    finish(harness.core->reconcile.recheckForeignSleep());
    EXPECT_FALSE(harness.core->published.foreignSleepWarning());
    EXPECT_EQ(harness.notifier.posted.size(), 1u);

    // Here the journal claims the disabled sleep, so the failing sleep guard leads only to a log
    // line and no foreign warning.
    SessionHarness ours;
    RuntimeState journal;
    journal.sleepDisabledByUs = true;
    ours.build(journal);
    ours.sleepGuard.sleepDisabled = true;
    ours.sleepGuard.sleepFailure = SleepGuardError{"pmset", 1, "denied"};
    reconcileNow(ours);
    EXPECT_TRUE(ours.log.infos().contains("reconcile: SleepDisabled is still journaled as ours; "
                                          "the restore is retried from the journal, not repeated "
                                          "here"));
    EXPECT_FALSE(ours.core->published.foreignSleepWarning());
}

// A session.json that is not a session is moved aside, reported, and treated as none; the
// lid-close notice goes out first, once.
TEST(LaunchReconcile, AnUndecodableSessionFileIsMovedAsideAfterTheLidCloseNotice) {
    SessionHarness harness;
    harness.build();
    LidCloseDefaultsChange change;
    change.turnedOnMute = true;
    // The notice is queued before the first reconcile and must go out before the unreadable-file
    // notification.
    harness.core->reconcile.setPendingLidCloseNotice(change);
    // The JSON parses but is not a session, which is the undecodable case.
    testkit::writeFile(harness.file(Store::sessionFileName), "{\"startedAt\": 3}");

    reconcileNow(harness);
    // The second reconcile finds no session file, so exactly two notifications come from both
    // runs.
    reconcileNow(harness);

    ASSERT_EQ(harness.notifier.posted.size(), 2u);
    EXPECT_EQ(harness.notifier.posted[0].title, "Lid-close settings changed");
    EXPECT_EQ(harness.notifier.posted[0].body, change.notificationBody());
    EXPECT_EQ(harness.notifier.posted[1].title, "Session file unreadable");
    EXPECT_FALSE(QFile::exists(harness.file(Store::sessionFileName)));
    // The file is moved aside under its own name plus ".unreadable-" and a stamp of now; the clock
    // never moves, so the stamp matches.
    const QString moved =
        harness.file(Store::sessionFileName) + ".unreadable-" + Store::stamp(harness.clock.now());
    EXPECT_EQ(testkit::contentsOf(moved), "{\"startedAt\": 3}");
    EXPECT_TRUE(harness.notifier.posted[1].body.contains(moved));
    EXPECT_FALSE(harness.core->lifecycle.keptSessionFile);
}

} // namespace
} // namespace wyndlark
