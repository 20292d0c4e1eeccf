/*
 * Tests core.restore.restoreAll and core.endRetry against fakes that record every call. restoreAll
 * walks the journal in a fixed order: sleep, Low Power Mode, the lid-close entries (frozen pids,
 * audio, display), then App Nap. An ordinary failure is logged, kept in the journal and published
 * as lastError, and the walk goes on. A switch-back left running is returned and stops every later
 * step. endRetry.schedule stores an end in lifecycle.pendingEnd and fires it 30 s later, only for
 * the session it was scheduled under.
 */
#include "support/SessionHarness.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::FakeSleepGuard;
using testkit::pumpUntil;
using testkit::SessionHarness;
using Call = FakeSleepGuard::Call;
using Command = std::shared_ptr<UnfinishedCommand>;

// The expected sleep guard calls: sleep switched back on, then Low Power Mode off.
const Call kSleepBack{"setSleepDisabled", false, true};
const Call kLowPowerOff{"setLowPowerMode", false, true};
const ProcessIdentity kIdentity{100, 5000, QStringLiteral("boot-A")};

// Everything a session and a lid close can leave in the journal.
RuntimeState everything() {
    RuntimeState journal;
    journal.sleepDisabledByUs = true;
    journal.lowPowerSetByUs = true;
    journal.frozenProcesses = {{4242, kIdentity}};
    journal.dockerFrozen = true;
    journal.savedAudioOutputs = {{"speakers", "Speakers", 0.7f, false, "save-1"}};
    journal.savedDisplayBrightness = 0.8f;
    journal.appNapOverrides = {{"com.example.editor", std::nullopt}};
    return journal;
}

// A journal that claims only Low Power Mode as ours.
RuntimeState ours() {
    RuntimeState journal;
    journal.lowPowerSetByUs = true;
    return journal;
}

// Runs restoreAll inside an "end" transaction and moves the held lock into it. It returns the
// command restoreAll left running, or null, and expects the transaction itself to succeed.
Command restoreAll(SessionHarness& harness) {
    Command running;
    const auto result =
        harness.run<void>("end", std::nullopt, [&](RecoveryLock::Held held) -> QCoro::Task<void> {
            auto restoring = harness.core->restore.restoreAll(std::move(held));
            running = co_await restoring;
        });
    EXPECT_TRUE(result.has_value());
    return running;
}

// Sleep, then Low Power Mode, then the lid-close actions, then App Nap. An ordinary failure is
// recorded and the rest still runs; a switch-back left running stops everything after it.
TEST(JournalRestore, UndoesSleepThenLowPowerThenTheLidAndAppNapAndStopsOnlyForACommandLeftRunning) {
    // Only the left-running case uses this command. Its markExited(1) later releases the lock the
    // case leaves held.
    const auto command = std::make_shared<UnfinishedCommand>(
        "/usr/bin/sudo", QStringList{"-n", "/usr/bin/pmset", "-a", "disablesleep", "0"}, 999999,
        std::nullopt);
    const SleepGuardError failed{"/usr/bin/sudo -n /usr/bin/pmset", 1, {}};
    // The lid-close and App Nap steps log these lines in this order, after any sleep and Low Power
    // Mode lines.
    const QStringList undone = {
        "resumed 1 frozen pid(s); 0 gone, 0 failed, 0 unverifiable, 0 unobserved",
        "audio restored on Speakers (volume 0.7, muted false)", "display restored (brightness 0.8)",
        "app nap restored for 1 app(s)"};
    struct Case {
        const char* name;
        std::optional<SleepGuardFailure> sleepFailure;
        std::optional<SleepGuardFailure> lowPowerFailure;
        std::vector<Call> calls;
        QStringList infos;
        RuntimeState left;
        std::optional<QString> lastError;
        bool leftRunning;
    };
    // After a sleep failure only sleepDisabledByUs stays on disk. Every later entry is still
    // undone and cleared.
    RuntimeState sleepLeft;
    sleepLeft.sleepDisabledByUs = true;
    // Restored while our mode is still on, the display is owed again once it is off.
    RuntimeState lowPowerLeft = ours();
    // 0.8 is the savedDisplayBrightness of everything(), so the display written back during the
    // restore is owed again.
    lowPowerLeft.displayRestoredUnderLowPower = 0.8f;
    // In the left-running case only the sleep call is made and nothing is logged. The journal
    // stays as everything() left it and lastError stays empty.
    const std::vector<Case> cases = {
        {"everything restored",
         {},
         {},
         {kSleepBack, kLowPowerOff},
         QStringList{"sleep restored", "low power mode cleared"} + undone,
         {},
         {},
         false},
        {"sleep fails",
         failed,
         {},
         {kSleepBack, kLowPowerOff},
         QStringList{"low power mode cleared"} + undone,
         sleepLeft,
         "could not restore sleep: " + failed.description(),
         false},
        {"low power mode fails",
         {},
         failed,
         {kSleepBack, kLowPowerOff},
         QStringList{"sleep restored"} + undone,
         lowPowerLeft,
         "could not clear low power mode: " + failed.description(),
         false},
        {"the sleep command is left running",
         CommandError(CommandStillRunningError{
             command, CommandStillRunningError::Reason::timeout(runtime::Seconds(20)),
             runtime::Seconds(3)}),
         {},
         {kSleepBack},
         {},
         everything(),
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.build(everything());
        // Every fake starts in the changed state: sleep disabled, Low Power Mode on, speakers at
        // 0.0 and muted, and an App Nap preference set. The process fake reports pid 4242 resumed,
        // matching the single frozen entry.
        harness.sleepGuard.sleepDisabled = true;
        harness.sleepGuard.lowPowerOn = true;
        harness.sleepGuard.sleepFailure = c.sleepFailure;
        harness.sleepGuard.lowPowerFailure = c.lowPowerFailure;
        harness.processControl.resumeReport = ResumeReport{{4242}, {}, {}, {}, {}};
        harness.audio.devices.insert("speakers", {"speakers", "Speakers", 0.0f, true});
        harness.appNap.preferences.insert("com.example.editor", true);

        const Command running = restoreAll(harness);

        // Compares pointers: the very command passed in, or null.
        EXPECT_EQ(running, c.leftRunning ? command : nullptr);
        EXPECT_EQ(harness.sleepGuard.calls, c.calls);
        EXPECT_EQ(harness.log.infos(), c.infos);
        EXPECT_EQ(harness.journalOnDisk(), c.left);
        EXPECT_EQ(harness.core->published.lastError(), c.lastError);
        EXPECT_EQ(harness.processControl.resumed.size(), c.leftRunning ? 0u : 1u);
        // A journaled override of nullopt removes the editor's App Nap preference. A restore
        // stopped before App Nap leaves it in place.
        EXPECT_EQ(harness.appNap.preferences.contains("com.example.editor"), c.leftRunning);
        // The warning is published while the command runs, and marking it exited with status 1 is
        // what frees the lock.
        if (c.leftRunning) {
            EXPECT_TRUE(harness.core->published.commandWarning().has_value());
            command->markExited(1);
            EXPECT_TRUE(pumpUntil([&] { return harness.lockIsFree(); }));
        }
    }
}

// A display write owed with no Low Power Mode claimed by us is dropped. No sleep guard call and no
// brightness write is made, and the journal is emptied.
TEST(JournalRestore, ADisplayWriteOwedAfterAModeClearedBySomeoneElseIsDropped) {
    SessionHarness harness;
    RuntimeState journal;
    journal.displayRestoredUnderLowPower = 0.4f;
    harness.build(journal);

    EXPECT_EQ(restoreAll(harness), nullptr);

    EXPECT_TRUE(harness.sleepGuard.calls.empty());
    EXPECT_EQ(harness.log.infos(), QStringList{"display restore after low power mode dropped: the "
                                               "mode was cleared by someone else"});
    EXPECT_EQ(harness.journalOnDisk(), RuntimeState{});
    EXPECT_TRUE(harness.display.levelsSet.empty());
}

// An end left pending is run again after 30 s, a quit as the user's end; once the pending end
// is gone, the firing does nothing.
TEST(JournalRestore, APendingEndIsRetriedAfterThirtySecondsUnlessItWasClearedMeanwhile) {
    struct Case {
        EndReason pending;
        bool clearedMeanwhile;
        std::vector<EndReason> ends;
        QStringList infos;
    };
    // A quit comes back as the user's end and a timer end as a timer end. Clearing pendingEnd
    // before the firing leaves nothing to end and nothing to log.
    const std::vector<Case> cases = {
        {EndReason::quit, false, {EndReason::user}, {"retrying pending end (quit)"}},
        {EndReason::timer, false, {EndReason::timer}, {"retrying pending end (timer)"}},
        {EndReason::timer, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.pending).toStdString());
        SessionHarness harness;
        harness.build();
        SessionCore& core = *harness.core;
        // Set first so the test can see that schedule clears it.
        core.lifecycle.quitRequested = true;

        core.endRetry.schedule(c.pending);
        EXPECT_EQ(core.lifecycle.pendingEnd, c.pending);
        EXPECT_FALSE(core.lifecycle.quitRequested);
        if (c.clearedMeanwhile) {
            core.lifecycle.pendingEnd.reset();
        }
        // At 29.9 s nothing has fired yet, and the extra 0.1 s reaches exactly 30 s.
        harness.clock.advance(runtime::Seconds(29.9));
        EXPECT_TRUE(harness.ends.empty());
        harness.clock.advance(runtime::Seconds(0.1));

        // Waits at most 100 ms, because the cleared case never records an end.
        pumpUntil([&] { return !harness.ends.empty(); }, std::chrono::milliseconds(100));
        EXPECT_EQ(harness.ends, c.ends);
        EXPECT_EQ(harness.log.infos(), c.infos);
        // Once fired, with or without an end, no retry is left scheduled.
        EXPECT_FALSE(core.endRetry.isScheduled());
    }
}

// A retry ends only the session it was scheduled for: a session started since is left running,
// and the pending end is dropped, for that session's own end restores what is left.
TEST(JournalRestore, APendingEndIsRetriedOnlyForTheSessionItWasScheduledFor) {
    for (const bool startedSince : {false, true}) {
        SCOPED_TRACE(startedSince ? "a session started since" : "the session it was for");
        SessionHarness harness;
        harness.build();
        SessionCore& core = *harness.core;
        const runtime::WallTime now = harness.clock.now();
        // The session the retry belongs to starts now and is due to end 600 s later.
        if (!startedSince) {
            core.published.setSession(Session{now, now + runtime::Seconds(600), {}});
        }
        core.endRetry.schedule(EndReason::user);
        harness.clock.advance(runtime::Seconds(10));
        // Ten seconds in, a new session of 3600 s replaces it, so the firing at 30 s finds a
        // session started after scheduling.
        if (startedSince) {
            core.published.setSession(
                Session{harness.clock.now(), harness.clock.now() + runtime::Seconds(3600), {}});
        }
        harness.clock.advance(runtime::Seconds(20));
        ASSERT_TRUE(pumpUntil([&] { return !core.endRetry.isScheduled(); }));

        // For its own session the end is retried and pendingEnd keeps user. For a newer session no
        // end runs and pendingEnd is reset. A session stays published either way.
        EXPECT_EQ(harness.ends, startedSince ? std::vector<EndReason>{}
                                             : std::vector<EndReason>{EndReason::user});
        EXPECT_EQ(core.lifecycle.pendingEnd,
                  startedSince ? std::nullopt : std::optional(EndReason::user));
        EXPECT_EQ(harness.log.infos(),
                  QStringList{startedSince ? "pending end (user) dropped: a session started "
                                             "after it was scheduled, and that session's own end "
                                             "restores what is left"
                                           : "retrying pending end (user)"});
        EXPECT_TRUE(core.published.session());
    }
}

} // namespace
} // namespace wyndlark
