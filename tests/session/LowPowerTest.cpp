/*
 * Tests switching low power mode on and off through SessionCore's lowPower, driven by a
 * SessionHarness whose fake sleep guard records each call, can fail on demand and can hold an
 * answer back at a gate. Each case builds a fresh harness, sometimes from a prepared journal, and
 * runs setLowPower to completion. It then compares the calls made, the claim flag lowPowerSetByUs
 * as written to disk, the info and error log lines, and display writes. Ends requested mid-call
 * are simulated by closing the gate, bumping lifecycle.endTicket while the call waits, then
 * reopening it.
 */
#include "support/SessionHarness.h"

#include "runtime/Text.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::FakeSleepGuard;
using testkit::finish;
using testkit::pumpUntil;
using testkit::SessionHarness;
using Call = FakeSleepGuard::Call;

// Expected entries in harness.sleepGuard.calls, compared in order: the read carries no argument,
// while each switch carries the state asked for.
const Call kRead{"isLowPowerModeOn", std::nullopt, false};
const Call kOn{"setLowPowerMode", true, true};
const Call kOff{"setLowPowerMode", false, true};
// Failure handed back by the fake for pmset whenever lowPowerFailure is set; its description() is
// spliced into the expected log and error texts below.
const SleepGuardError kPmsetFailed{"/usr/bin/sudo -n /usr/bin/pmset -b lowpowermode 1", 1, {}};

// Journal whose only content is the claim that the mode is ours, the starting point for a
// switch-off that is expected to reach pmset.
RuntimeState ours() {
    RuntimeState journal;
    journal.lowPowerSetByUs = true;
    return journal;
}

// Switching on claims the mode in the journal before pmset runs, never claims a mode that is
// already on, and gives up when an end is requested while an answer is still held back.
TEST(LowPower, SwitchingOnClaimsTheModeFirstAndGivesWayToAnEndRequestedMeanwhile) {
    // One scenario: claimed is the expected on-disk lowPowerSetByUs afterwards, and infos the
    // exact info lines logged in order.
    struct Case {
        const char* name;
        bool alreadyOn;
        QString endDuring; // the call whose answer is held back while an end is requested
        bool result;
        std::vector<Call> calls;
        bool claimed;
        QStringList infos;
    };
    // Example: in "end requested during the read", the read is held, an end is requested, and the
    // switch gives up before pmset, so only kRead is made, nothing is claimed and nothing is
    // logged.
    const std::vector<Case> cases = {
        {"switched on", false, {}, true, {kRead, kOn}, true, {"low power mode on"}},
        {"already on",
         true,
         {},
         false,
         {kRead},
         false,
         {"low power mode already on; leaving it alone"}},
        {"end requested during the read", false, "isLowPowerModeOn", false, {kRead}, false, {}},
        {"end requested during pmset",
         false,
         "setLowPowerMode",
         false,
         {kRead, kOn},
         true,
         {"low power mode on, but an end was requested meanwhile; journal left for it"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.build();
        SessionCore& core = *harness.core;
        harness.sleepGuard.lowPowerOn = c.alreadyOn;
        // Each time the willEnableLowPower hook fires, this records whether the claim is already
        // on disk at that moment, so the test can tell whether the sample came before or after the
        // journal write.
        std::vector<bool> claimedBeforeSample;
        core.published.setWillEnableLowPower(
            [&] { claimedBeforeSample.push_back(harness.journalOnDisk().lowPowerSetByUs); });
        // Runs as each fake call is made; closing the gate here holds back that call's answer
        // until the test reopens it.
        harness.sleepGuard.during = [&](const Call& call) {
            if (call.operation == c.endDuring) {
                harness.sleepGuard.gate.close();
            }
        };

        std::optional<bool> result;
        // storeResult fills result once the coroutine finishes; running keeps the task alive while
        // events are pumped.
        auto running = testkit::storeResult(core.lowPower.setLowPower(true), result);
        if (!c.endDuring.isEmpty()) {
            // Wait until exactly the chosen call is parked at the gate, request an end by bumping
            // endTicket, then let the call answer so setLowPower sees the end afterwards.
            ASSERT_TRUE(pumpUntil([&] { return harness.sleepGuard.gate.waiting() == 1; }));
            ++core.lifecycle.endTicket;
            harness.sleepGuard.gate.open();
        }
        ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));

        EXPECT_EQ(*result, c.result);
        EXPECT_EQ(harness.sleepGuard.calls, c.calls);
        EXPECT_EQ(harness.journalOnDisk().lowPowerSetByUs, c.claimed);
        // The mode is left on if it started on or was claimed; in "end requested during pmset" it
        // stays on with the claim kept for the end to undo.
        EXPECT_EQ(harness.sleepGuard.lowPowerOn, c.alreadyOn || c.claimed);
        EXPECT_EQ(harness.log.infos(), c.infos);
        // The sample is taken just before the claim is written, and only when it is made.
        EXPECT_EQ(claimedBeforeSample, c.claimed ? std::vector{false} : std::vector<bool>{});
        // The lock must be released on every path, including the early give-up.
        EXPECT_TRUE(harness.lockIsFree());
    }
}

// A switch-on that pmset refuses is rolled back at once; when even that fails the claim stays
// for a later restore and the backstop agent is armed.
TEST(LowPower, AFailedSwitchOnIsRolledBackOrLeftClaimedWithTheBackstopArmed) {
    struct Case {
        const char* name;
        bool rollBackFails;
        // When set, the backstop fake fails to arm with this error, which adds its own error line.
        std::optional<BackstopError> armFailure;
        bool claimed;
        QString lastError;
        QStringList errors;
    };
    const QString enableFailed = "could not enable low power mode: " + kPmsetFailed.description();
    const QString stuck =
        "low power mode may be on and could not be switched off: " + kPmsetFailed.description() +
        "; kept in the journal to retry";
    // "rolled back": on fails, off succeeds, so the claim is dropped and only the enable error is
    // logged; the stuck cases leave the claim and log a second error.
    const std::vector<Case> cases = {
        {"rolled back", false, {}, false, enableFailed, {enableFailed}},
        {"stuck", true, {}, true, stuck, {enableFailed, stuck}},
        {"stuck, and the agent not confirmed",
         true,
         BackstopError{BackstopError::BootstrapFailed{5, "no domain"}},
         true,
         stuck,
         {enableFailed, stuck,
          "recovery agent could not be confirmed: launchctl bootstrap failed (5): no domain"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.build();
        harness.sleepGuard.lowPowerFailure = kPmsetFailed;
        harness.backstop.failure = c.armFailure;
        // Clears the pmset failure while the switch-off is running, so the rollback succeeds when
        // rollBackFails is false and fails otherwise.
        harness.sleepGuard.during = [&](const Call& call) {
            if (call == kOff && !c.rollBackFails) {
                harness.sleepGuard.lowPowerFailure.reset();
            }
        };

        EXPECT_FALSE(finish(harness.core->lowPower.setLowPower(true)));

        // Every case makes the same three calls: read, failed switch-on, rollback.
        EXPECT_EQ(harness.sleepGuard.calls, (std::vector{kRead, kOn, kOff}));
        EXPECT_EQ(harness.journalOnDisk().lowPowerSetByUs, c.claimed);
        EXPECT_EQ(harness.core->published.lastError(), c.lastError);
        EXPECT_EQ(harness.log.errors(), c.errors);
        // The backstop is armed exactly once, and only when the rollback failed and the claim is
        // kept.
        EXPECT_EQ(harness.backstop.arms, c.rollBackFails ? 1 : 0);
    }
}

// A switch-off calls pmset only when the journal holds the mode as ours; a failed switch-off keeps
// the claim and logs an error line without setting published.lastError.
TEST(LowPower, SwitchingOffTouchesOnlyAModeTheJournalHoldsAsOurs) {
    struct Case {
        const char* name;
        RuntimeState journal;
        bool fails;
        bool result;
        std::vector<Call> calls;
        QStringList infos;
        QStringList errors;
    };
    const std::vector<Case> cases = {
        {"not ours", RuntimeState{}, false, false, {}, {}, {}},
        {"ours", ours(), false, true, {kOff}, {"low power mode off"}, {}},
        {"ours, but pmset fails",
         ours(),
         true,
         false,
         {kOff},
         {},
         {"could not disable low power mode: " + kPmsetFailed.description()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.build(c.journal);
        if (c.fails) {
            harness.sleepGuard.lowPowerFailure = kPmsetFailed;
        }

        EXPECT_EQ(finish(harness.core->lowPower.setLowPower(false)), c.result);

        EXPECT_EQ(harness.sleepGuard.calls, c.calls);
        // The claim survives only when it was ours and the switch-off failed.
        EXPECT_EQ(harness.journalOnDisk().lowPowerSetByUs, c.journal.lowPowerSetByUs && !c.result);
        EXPECT_EQ(harness.log.infos(), c.infos);
        EXPECT_EQ(harness.log.errors(), c.errors);
        EXPECT_EQ(harness.core->published.lastError(), std::nullopt) << "an error line only";
    }
}

// The display level restored under our mode is written again once it is off, unless the display
// has moved since by more than the mode's own rescaling: strictly more than 0.05, as 32-bit floats.
TEST(LowPower, TheDisplayOwedAfterTheModeIsDroppedOnlyWhenTheDisplayMovedBeyondTheThreshold) {
    struct Case {
        float restored;
        float reading;
        bool dropped;
    };
    // Traced: 0.46 and 0.34 are 0.06 from 0.4, beyond the threshold, so the restore is dropped;
    // 0.44 is 0.04 away and is rewritten; the last case sits on the threshold and is rewritten, so
    // the comparison must be strict.
    const std::vector<Case> cases = {
        {0.4f, 0.46f, true},
        {0.4f, 0.34f, true},
        {0.4f, 0.44f, false},
        {0.05f, 0.1f, false}, // exactly 0.05 apart
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.restored << " read as " << c.reading);
        SessionHarness harness;
        RuntimeState journal = ours();
        journal.displayRestoredUnderLowPower = c.restored;
        // harness.display.level is what the display reads when the switch-off checks whether it
        // moved.
        harness.build(journal);
        harness.display.level = c.reading;

        EXPECT_TRUE(finish(harness.core->lowPower.setLowPower(false)));

        const QString drop = "display restore after low power mode dropped: the display moved "
                             "since the restore (" +
                             text::describe(c.reading) + ", restored " +
                             text::describe(c.restored) + ")";
        const QString written = "display restored again after low power mode (brightness " +
                                text::describe(c.restored) + ")";
        // Log order differs: a drop line comes before "low power mode off", while the rewrite line
        // comes after it.
        EXPECT_EQ(harness.log.infos(), (QStringList{c.dropped ? drop : "low power mode off"} +
                                        QStringList{c.dropped ? "low power mode off" : written}));
        EXPECT_EQ(harness.display.levelsSet,
                  c.dropped ? std::vector<float>{} : std::vector{c.restored});
        // The owed level is cleared from the journal whether it was written or dropped.
        EXPECT_EQ(harness.journalOnDisk().displayRestoredUnderLowPower, std::nullopt);
    }
}

// A claim journaled before the Mac last started is taken over at the first switch-off of this run,
// which reads the mode for the log only.
TEST(LowPower, AClaimFromAnEarlierBootIsTakenOverOncePerRun) {
    struct Case {
        const char* name;
        bool on;
        bool unreadable;
        QString line;
    };
    // Failure returned by the mode read when readFailure is set, used for the "unreadable" case's
    // log line.
    const SleepGuardError unreadable{"/usr/bin/pmset -g custom", 1, {}};
    const std::vector<Case> cases = {
        {"reads on", true, false,
         "low power mode, journaled as ours before the Mac last started, reads on; it is switched "
         "off as ours in this boot"},
        {"reads off", false, false,
         "low power mode, journaled as ours before the Mac last started, reads off; it may have "
         "gone off only a moment ago, with the panel still on its way back, so it is switched off "
         "as ours in this boot"},
        {"unreadable", false, true,
         "could not read low power mode, journaled as ours before the Mac last started; it is "
         "switched off as ours in this boot: " +
             unreadable.description()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        RuntimeState journal = ours();
        journal.savedDisplayBrightness = 0.3f;
        journal.displayRestoreRefused = true;
        journal.keptDisplayUnderLowPower = 0.3f;
        journal.keptDisplayUnderLowPowerBoot = "boot-0";
        // The journal carries the claim and display state tagged with an earlier boot identifier,
        // yet right after build the core does not yet treat the mode as ours.
        harness.build(journal);
        ASSERT_FALSE(harness.core->journal.lowPowerWasOurs());
        harness.sleepGuard.lowPowerOn = c.on;
        if (c.unreadable) {
            harness.sleepGuard.readFailure = unreadable;
        }
        // The switch-off fails, so the claim is still there for the second one.
        harness.sleepGuard.lowPowerFailure = kPmsetFailed;

        EXPECT_FALSE(finish(harness.core->lowPower.setLowPower(false)));
        EXPECT_FALSE(finish(harness.core->lowPower.setLowPower(false)));

        // Only the first switch-off reads the mode; the second goes straight to pmset, so the
        // take-over happens once per run.
        EXPECT_EQ(harness.sleepGuard.calls, (std::vector{kRead, kOff, kOff}));
        const QStringList lines = harness.log.infos() + harness.log.errors();
        // The take-over line must appear exactly once across both attempts; the joined log is
        // printed on failure.
        EXPECT_EQ(lines.count(c.line), 1) << lines.join('\n').toStdString();
        // After the first switch-off the claim counts as ours for the rest of this run.
        EXPECT_TRUE(harness.core->journal.lowPowerWasOurs());
    }
}

} // namespace
} // namespace wyndlark
