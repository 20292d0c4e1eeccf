/*
 * Tests starting and extending a session through the harness core's starting unit. They cover
 * clamping the length, what a successful start leaves on disk and in the fakes, refusals that
 * change nothing, and roll-back when an end is requested partway. Failed disables and leases, an
 * end queued ahead of a start, and journaling of App Nap overrides are covered too. bytesOf
 * snapshots a file, or marks it "<absent>", so before and after can be compared byte for byte.
 * withMaximum gives a Config that differs from the default only in maxDuration.
 */
#include "support/SessionHarness.h"

#include "runtime/Text.h"
#include "support/Files.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::finish;
using testkit::pumpUntil;
using testkit::SessionHarness;

// A missing or unopenable file reads as "<absent>", so it compares equal only to another such
// file.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

Config withMaximum(double maxDuration) {
    Config config;
    config.maxDuration = maxDuration;
    return config;
}

// The length is kept between 60 s and the larger of maxDuration and 60 s: 10 s gives 60 and a 30 s
// maximum still allows 60. The log prints the request itself, truncated.
TEST(SessionStart, TheLengthIsClampedButTheLogKeepsTheRequest) {
    struct Case {
        const char* name;
        double requested;
        double maxDuration;
        double length;
    };
    const std::vector<Case> cases = {
        {"a 10 s request gives the shortest session", 10, 8 * 3600, 60},
        {"10 h with an 8 h maximum gives 8 h", 10 * 3600, 8 * 3600, 8 * 3600},
        {"a maximum under a minute still allows a minute", 3600, 30, 60},
        {"within the bounds, as asked", 1800, 8 * 3600, 1800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.build({}, withMaximum(c.maxDuration));
        finish(harness.core->starting.start(c.requested));

        const auto& session = harness.core->published.session();
        ASSERT_TRUE(session.has_value());
        // The fake clock does not move during the start, so startedAt is exactly now.
        EXPECT_EQ(session->startedAt, harness.clock.now());
        EXPECT_DOUBLE_EQ((session->endsAt - session->startedAt).count(), c.length);
        EXPECT_EQ(harness.log.infos().back(), "session started until " +
                                                  text::iso8601(session->endsAt) + " (" +
                                                  text::truncated(c.requested) + "s requested)");
        // What the start leaves: session.json, the journaled intent, the agent, lease and sleep.
        auto onDisk = Store(harness.paths).loadSession();
        ASSERT_TRUE(onDisk && *onDisk);
        EXPECT_EQ(**onDisk, *session);
        EXPECT_TRUE(harness.journalOnDisk().sleepDisabledByUs);
        EXPECT_EQ(harness.backstop.arms, 1);
        EXPECT_TRUE(harness.sleepGuard.sleepDisabled);
        // The scheduled deadline is the session's end, and both the deadline timer and the
        // once-a-second countdown are running.
        EXPECT_EQ(harness.core->published.scheduledDeadline(), session->endsAt);
        EXPECT_TRUE(harness.core->timers.deadlineArmed());
        EXPECT_TRUE(harness.core->timers.countdownRunning());
    }
}

// Each refusal leaves state.json's bytes as they were, writes no session.json and arms nothing. A
// quit is logged as an info, while a pending end and a bad duration are logged as errors.
TEST(SessionStart, IsRefusedOrIgnoredBeforeAnythingIsTouched) {
    struct Case {
        const char* name;
        std::function<void(SessionHarness&)> arrange;
        QStringList infos;
        QStringList errors;
    };
    const std::vector<Case> cases = {
        {"a quit is under way",
         [](SessionHarness& h) { h.core->lifecycle.quitRequested = true; },
         {"start ignored: quit requested"},
         {}},
        {"an end is pending",
         [](SessionHarness& h) { h.core->lifecycle.pendingEnd = EndReason::timer; },
         {},
         {"start refused: the previous session is still being ended; retrying shortly"}},
        {"a duration that is not a number",
         [](SessionHarness&) {},
         {},
         {"start refused, nothing changed: the requested duration is not a finite number of "
          "seconds"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.build();
        c.arrange(harness);
        // Snapshot taken after arrange and before start, so only the start itself is measured.
        const QByteArray state = bytesOf(harness.file(Store::stateFileName));
        // Only the case whose name mentions a number gets NaN; the others ask for a valid 600 s,
        // so their refusal comes from arrange.
        const double duration =
            QString(c.name).contains("number") ? std::numeric_limits<double>::quiet_NaN() : 600;
        finish(harness.core->starting.start(duration));
        EXPECT_EQ(harness.log.infos(), c.infos);
        EXPECT_EQ(harness.log.errors(), c.errors);
        EXPECT_FALSE(harness.core->published.session());
        EXPECT_EQ(bytesOf(harness.file(Store::stateFileName)), state);
        EXPECT_EQ(bytesOf(harness.file(Store::sessionFileName)), "<absent>");
        EXPECT_EQ(harness.backstop.arms, 0);
    }
}

// A session.json that does not read as a session blocks the start. The error names the app support
// folder to clear, and neither the backstop nor the journal is touched.
TEST(SessionStart, AnUnreadableSessionFileRefusesTheStartAndNamesTheFolder) {
    SessionHarness harness;
    harness.build();
    // A startedAt with no end is enough to make the file unreadable as a session; mode 0600.
    testkit::writeFile(harness.file(Store::sessionFileName), "{\"startedAt\": 1}", 0600);
    finish(harness.core->starting.start(600));
    ASSERT_TRUE(harness.core->published.lastError().has_value());
    EXPECT_TRUE(harness.core->published.lastError()->startsWith(
        "start refused, nothing changed: session.json could not be read ("));
    EXPECT_TRUE(harness.core->published.lastError()->endsWith(
        "). Remove it or move it out of " + harness.paths.appSupport + ", then start again"));
    EXPECT_EQ(harness.backstop.arms, 0);
    EXPECT_FALSE(harness.journalOnDisk().sleepDisabledByUs);
}

// With the backstop gate closed, the start stops after journaling its intent and beginning the
// arm. An end requested then makes it roll state.json and the old session.json back to their exact
// bytes.
TEST(SessionStart, AnEndRequestedWhileTheArmIsHeldBackRollsBackToTheSameBytes) {
    SessionHarness harness;
    RuntimeState journal;
    journal.dockerFrozen = true;
    harness.build(journal);
    // An already-finished session sits on disk, so the roll-back must put back a real file, not
    // merely delete one.
    Session previous{harness.clock.now() - runtime::Seconds(7200),
                     harness.clock.now() - runtime::Seconds(3600),
                     {}};
    ASSERT_TRUE(Store(harness.paths).write(previous, harness.file(Store::sessionFileName)));
    const QByteArray stateBefore = bytesOf(harness.file(Store::stateFileName));
    const QByteArray sessionBefore = bytesOf(harness.file(Store::sessionFileName));

    harness.backstop.gate.close();
    bool started = false;
    const auto body = [&]() -> QCoro::Task<void> {
        auto s = harness.core->starting.start(600);
        co_await s;
        started = true;
    };
    auto starting = body();
    // The arm has begun but cannot finish while the gate is closed.
    ASSERT_TRUE(pumpUntil([&] { return harness.backstop.arms == 1; }));
    EXPECT_TRUE(harness.journalOnDisk().sleepDisabledByUs) << "the intent is journaled first";
    harness.core->lifecycle.endTicket += 1; // what end() does before it queues
    harness.backstop.gate.open();
    ASSERT_TRUE(pumpUntil([&] { return started; }));

    EXPECT_EQ(bytesOf(harness.file(Store::stateFileName)), stateBefore);
    EXPECT_EQ(bytesOf(harness.file(Store::sessionFileName)), sessionBefore);
    // The start gives up before disabling sleep, so no sleep guard call of any kind is made.
    EXPECT_TRUE(harness.sleepGuard.calls.empty()) << "sleep is never touched";
    EXPECT_FALSE(harness.core->published.session());
    EXPECT_EQ(harness.log.infos(),
              QStringList{"start abandoned before disabling sleep: end requested meanwhile"});
}

TEST(SessionStart, ARollBackKeepsWhatTheOwedEditsHadCleared) {
    // Low Power Mode was switched off, but the journal could not take it: the clear is owed.
    SessionHarness harness;
    RuntimeState journal;
    journal.lowPowerSetByUs = true;
    harness.build(journal);
    // The clear of lowPowerSetByUs is recorded as owed, not yet written to the journal.
    harness.core->journal.owe([](OwedEdits& owed) { owed.lowPowerOff = true; });
    // A missing backstop script fails the start after its journal write, forcing a roll-back.
    harness.backstop.failure = BackstopError(BackstopError::ScriptMissing{"backstop.sh"});

    finish(harness.core->starting.start(600));

    // The start's own write took the clear; the roll-back must not bring the claim back, or a
    // later restore would switch off the user's own Low Power Mode.
    EXPECT_FALSE(harness.journalOnDisk().lowPowerSetByUs);
    EXPECT_FALSE(harness.journalOnDisk().sleepDisabledByUs);
    EXPECT_EQ(bytesOf(harness.file(Store::sessionFileName)), "<absent>");
    ASSERT_TRUE(harness.core->published.lastError().has_value());
    // The failure reaches lastError under its own prefix.
    EXPECT_TRUE(harness.core->published.lastError()->startsWith("could not arm backstop: "));
}

// The end is requested while sleep is being disabled, so the start gives up after the disable and
// leaves sleepDisabledByUs in the journal for that end to undo.
TEST(SessionStart, AnEndDuringTheDisableLeavesTheJournalForThatEnd) {
    SessionHarness harness;
    harness.build();
    // Runs as each sleep guard call happens; only the disabling call bumps the ticket.
    harness.sleepGuard.during = [&](const testkit::FakeSleepGuard::Call& call) {
        if (call.operation == "setSleepDisabled" && call.value == true) {
            harness.core->lifecycle.endTicket += 1;
        }
    };
    finish(harness.core->starting.start(600));

    EXPECT_FALSE(harness.core->published.session());
    EXPECT_TRUE(harness.sleepGuard.sleepDisabled);
    EXPECT_TRUE(harness.journalOnDisk().sleepDisabledByUs) << "the end restores it from here";
    EXPECT_EQ(harness.log.infos().back(), "start abandoned after disabling sleep: end requested "
                                          "meanwhile; journal left for it");
    // The backstop was armed before the disable and stays counted at one.
    EXPECT_EQ(harness.backstop.arms, 1);
}

// A denied disable turns the start into a failed start. Its end cannot put sleep back either, so
// the first notification says the restore is incomplete.
TEST(SessionStart, AFailedDisableEndsAsAFailedStart) {
    SessionHarness harness;
    harness.build();
    harness.sleepGuard.sleepFailure = SleepGuardError{"pmset", 1, "denied"};
    finish(harness.core->starting.start(600));

    EXPECT_FALSE(harness.core->published.session());
    EXPECT_EQ(bytesOf(harness.file(Store::sessionFileName)), "<absent>");
    ASSERT_FALSE(harness.notifier.posted.empty());
    EXPECT_EQ(harness.notifier.posted.front().title, "Restore incomplete")
        << "the journal still holds the intent: sleep could not be put back either";
    EXPECT_TRUE(harness.log.errors().front().startsWith("could not disable sleep: "));
}

// An end left incomplete sets its pending end only once it runs, after a start queued behind it
// has passed start()'s own check; when the start's turn comes it must give way, or the end's retry
// would end the new session 30 s later. The end ahead is the user's, a failed start's or the
// brightness re-check's.
TEST(SessionStart, AStartQueuedBehindAnEndLeftIncompleteIsRefusedWhenItsTurnComes) {
    using Call = testkit::FakeSleepGuard::Call;
    // One denial value is shared by the lease failure and the failing re-enable below.
    const SleepGuardFailure denied = SleepGuardError{"pmset", 1, "denied"};
    struct Case {
        const char* name;
        RuntimeState journal;
        // Queues the work whose end comes out incomplete.
        std::function<void(SessionHarness&)> queueAhead;
        EndReason pending;
    };
    // A saved display level whose restore was refused: the state the brightness re-check acts on.
    RuntimeState keptDisplay;
    keptDisplay.savedDisplayBrightness = 0.3f;
    keptDisplay.displayRestoreRefused = true;
    const std::vector<Case> cases = {
        {"the user's end",
         {},
         [](SessionHarness& h) {
             // The end is started but not awaited here; the start below queues behind it.
             finish(h.core->starting.start(600));
             ASSERT_TRUE(h.core->published.session());
             auto ending = h.core->ending.end(EndReason::user);
         },
         EndReason::user},
        {"a failed start's end",
         {},
         [&](SessionHarness& h) {
             // A failed lease makes this start fail and queue its own startFailed end.
             h.sleepGuard.leaseFailure = denied;
             auto starting = h.core->starting.start(600);
         },
         EndReason::startFailed},
        {"the brightness re-check's end", keptDisplay,
         [](SessionHarness& h) {
             // A zero level and a failing set make the re-check's restore fail, so its end uses
             // the backstop reason.
             h.display.level = 0.0f;
             h.display.setFailure = DisplayPowerError{"DisplayServicesSetBrightness failed (-1)"};
             h.open<void>("brightness re-check", std::nullopt,
                          [&h](RecoveryLock::Held held) -> QCoro::Task<void> {
                              auto checking = h.core->keptRecheck.recheck(std::move(held));
                              co_await checking;
                          });
         },
         EndReason::backstop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.runEndsInTransaction = true;
        harness.build(c.journal);
        harness.lidClosed = false;
        // Sleep is disabled as asked but never put back; each end ahead fails to arm the agent,
        // and once it has told the user what is left, the start behind it would go through.
        harness.sleepGuard.during = [&](const Call& call) {
            if (call.operation == "setSleepDisabled") {
                harness.sleepGuard.sleepFailure =
                    call.value == false ? std::optional(denied) : std::nullopt;
            }
        };
        // Failing the backstop once services stop leaves each end ahead incomplete.
        harness.core->hooks.stopServices = [&] {
            harness.backstop.failure = BackstopError(BackstopError::ScriptMissing{"backstop.sh"});
        };
        // Clearing both failures once the end has notified means the start behind would succeed,
        // so only the pending-end check can refuse it.
        harness.notifier.during = [&] {
            harness.backstop.failure.reset();
            harness.sleepGuard.leaseFailure.reset();
        };

        c.queueAhead(harness);
        finish(harness.core->starting.start(3600));

        EXPECT_FALSE(harness.core->published.session());
        EXPECT_EQ(harness.core->published.lastError(),
                  "start refused: the previous session is still being ended; retrying shortly");
        // Only the end ahead notified; the refused start added no notification of its own.
        EXPECT_EQ(harness.notifier.titled("Restore incomplete").size(), 1u);
        EXPECT_EQ(harness.core->lifecycle.pendingEnd, c.pending);
        // The end's 30 s retry runs once, with the end's own reason, and starts nothing else.
        harness.clock.advance(runtime::Seconds(30));
        ASSERT_TRUE(pumpUntil([&] { return !harness.ends.empty(); }));
        EXPECT_EQ(harness.ends, std::vector{c.pending}) << "the retry is the end's own";
    }
}

// As the cases show, the new end is the later of the old end and now, plus the request floored at
// zero, capped at startedAt plus maxDuration. The recorded extension is the new end minus the old
// end. With 3 h left and a 1 h cap, the end moves back to startedAt plus 1 h, recorded as -7200.
TEST(SessionExtend, MovesTheEndWithinTheCap) {
    struct Case {
        const char* name;
        double remaining; // seconds to the current end when the extension runs
        double by;
        double maxDuration;
        double recorded;
    };
    const std::vector<Case> cases = {
        {"30 min onto 10 min left", 600, 1800, 8 * 3600, 1800},
        {"an end already passed counts from now", -5, 60, 8 * 3600, 65},
        {"a maximum lowered below what is left moves the end earlier", 3 * 3600, 60, 3600,
         -2 * 3600},
        {"nothing is added for a negative request", 600, -300, 8 * 3600, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.build({}, withMaximum(8 * 3600));
        // A 4 h start under an 8 h maximum; the clock does not move, so startedAt is now.
        finish(harness.core->starting.start(4 * 3600));
        Config config = withMaximum(c.maxDuration);
        // The cap is read at extend time, so a lowered maximum applies to this extension.
        harness.core->published.setConfig(config);
        // Make the session end `remaining` from now.
        Session session = *harness.core->published.session();
        session.endsAt = harness.clock.now() + runtime::Seconds(c.remaining);
        harness.core->published.setSession(session);
        const runtime::WallTime oldEnd = session.endsAt;

        // The log line below prints the requested amount, not the recorded one.
        finish(harness.core->starting.extend(c.by));

        const auto& extended = harness.core->published.session();
        ASSERT_TRUE(extended.has_value());
        ASSERT_EQ(extended->extensions.size(), 1u);
        EXPECT_DOUBLE_EQ(extended->extensions.front(), c.recorded);
        EXPECT_DOUBLE_EQ((extended->endsAt - oldEnd).count(), c.recorded);
        EXPECT_EQ(harness.core->published.scheduledDeadline(), extended->endsAt);
        EXPECT_EQ(harness.log.infos().back(), "session extended by " + text::truncated(c.by) +
                                                  "s until " + text::iso8601(extended->endsAt));
        auto onDisk = Store(harness.paths).loadSession();
        ASSERT_TRUE(onDisk && *onDisk);
        EXPECT_EQ(**onDisk, *extended);
    }
}

// An infinite request is refused before anything is touched; the published session compares equal
// to the one taken before.
TEST(SessionExtend, AnInfiniteRequestChangesNothing) {
    SessionHarness harness;
    harness.build();
    finish(harness.core->starting.start(600));
    const auto before = harness.core->published.session();
    finish(harness.core->starting.extend(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(harness.core->published.session(), before);
    EXPECT_EQ(harness.log.errors(), QStringList{"extend refused, nothing changed: the requested "
                                                "extension is not a finite number of seconds"});
}

// Duplicate ids are handled once, "bad id" is logged and skipped, and the empty id is skipped
// without a log line. An app whose preference already holds true is counted but not journaled. The
// one override records no previous value, since the app had no preference before.
TEST(SessionStart, AppNapIsTurnedOffOncePerValidIdAndAnAppAlreadyOffIsOnlyCounted) {
    SessionHarness harness;
    Config config;
    config.disableAppNapForAgents = true;
    config.agentList = {"com.example.term", "com.example.term", "bad id", "", "com.example.off"};
    harness.appNap.preferences.insert("com.example.off", true);
    harness.build({}, config);
    finish(harness.core->starting.start(600));

    const auto& overrides = harness.journalOnDisk().appNapOverrides;
    ASSERT_EQ(overrides.size(), 1u);
    EXPECT_EQ(overrides.front().bundleId, "com.example.term");
    EXPECT_EQ(overrides.front().previous, std::nullopt);
    // The fake's true value is what a disable writes, the same value the already-off app holds.
    EXPECT_EQ(harness.appNap.preferences.value("com.example.term"), std::optional<bool>(true));
    EXPECT_EQ(harness.log.errors(), QStringList{"app nap: \"bad id\" is not a bundle id the "
                                                "recovery agent can restore; left alone"});
    EXPECT_EQ(harness.log.infos().back(), "app nap disabled for 1 app(s); 1 already had it off");
}

} // namespace
} // namespace wyndlark
