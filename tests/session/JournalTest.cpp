/*
 * Tests Journal, which applies each write's edit, plus any edits owed through owe(), to state.json
 * and publishes the result. Owed edits stay owed through a failed write and go in, logged once,
 * with the next good one. A clear that clearUndone could not write is kept and applied once,
 * before the next good write's own edit. The tests also check needsRestore, keptDisplayReadDoubt
 * and reread, and JournalFollower, which publishes outside transactions what another process
 * writes. Writes are made to fail by replacing state.json with a directory of the same name.
 */
#include "support/Gate.h"
#include "support/SessionHarness.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::SessionHarness;

// A journal holding a saved display brightness whose restore was refused.
RuntimeState displayKept(float level) {
    RuntimeState journal;
    journal.savedDisplayBrightness = level;
    journal.displayRestoreRefused = true;
    return journal;
}

// Applies the edit to a copy of the given journal and returns it, so each case is built from a
// base.
RuntimeState with(RuntimeState journal, const JournalEdit& edit) {
    edit(journal);
    return journal;
}

const ProcessIdentity kIdentity{100, 5000, QStringLiteral("boot-A")};

// Each case is a starting journal and the owed edits set before one empty write. It also gives the
// state expected both published and on disk, and the info lines in order.
struct OwedCase {
    const char* name;
    RuntimeState journal;
    OwedEdits owed;
    RuntimeState expected;
    QStringList lines;
};

TEST(Journal, OwedEditsAreReplayedOntoTheNextWriteAndLoggedOnceItSucceeds) {
    OwedEdits unflag;
    unflag.display = KeptEdit::Unflag{0.5f};
    OwedEdits clear;
    clear.display = KeptEdit::Clear{0.4f};
    OwedEdits restored;
    restored.display = KeptEdit::Restored{0.4f, true};
    OwedEdits keyboardRestored;
    keyboardRestored.keyboard = KeptEdit::Restored{0.4f, true};
    OwedEdits readLit;
    readLit.displayReadLit = 0.3f;
    OwedEdits lowPower;
    lowPower.lowPowerOff = true;
    lowPower.displayWriteAfterLowPowerCleared = true;
    OwedEdits freeze;
    freeze.freeze = UndoneFreeze{{10, 11}, true};
    OwedEdits all;
    all.display = KeptEdit::Unflag{0.5f};
    all.keyboard = KeptEdit::Clear{0.2f};
    all.lowPowerOff = true;

    const RuntimeState keyboardKept = with({}, [](RuntimeState& j) {
        j.savedKeyboardBrightness = 0.4f;
        j.keyboardRestoreRefused = true;
    });
    const RuntimeState frozen = with({}, [](RuntimeState& j) {
        j.frozenProcesses = {{10, std::nullopt}, {11, std::nullopt}, {11, kIdentity}, {12, {}}};
        j.dockerFrozen = true;
    });

    // Worked through: a Clear for 0.4 against a kept 0.6, or against an entry not refused, leaves
    // the journal as it was but still logs its line. Restored for 0.4 drops the kept display and
    // owes 0.4 again under Low Power Mode.
    const std::vector<OwedCase> cases = {
        {"a failed restore is marked for retry",
         displayKept(0.5f),
         unflag,
         with(displayKept(0.5f), [](RuntimeState& j) { j.displayRestoreRefused = false; }),
         {"display brightness 0.5, whose restore failed, marked in the journal for retry"}},
        {"a clear for another saved level changes nothing",
         displayKept(0.6f),
         clear,
         displayKept(0.6f),
         {"display brightness 0.4, set since its refused restore, cleared from the journal"}},
        {"a clear of an entry that is not refused changes nothing",
         with({}, [](RuntimeState& j) { j.savedDisplayBrightness = 0.4f; }),
         clear,
         with({}, [](RuntimeState& j) { j.savedDisplayBrightness = 0.4f; }),
         {"display brightness 0.4, set since its refused restore, cleared from the journal"}},
        {"a display restored under low power is owed again",
         displayKept(0.4f),
         restored,
         with({}, [](RuntimeState& j) { j.displayRestoredUnderLowPower = 0.4f; }),
         {"display brightness 0.4, restored, cleared from the journal"}},
        {"a keyboard restore only clears the keyboard",
         keyboardKept,
         keyboardRestored,
         {},
         {"keyboard backlight 0.4, restored, cleared from the journal"}},
        {"a reading above 0 of the kept level is recorded",
         displayKept(0.3f),
         readLit,
         with(displayKept(0.3f), [](RuntimeState& j) { j.keptDisplayReadLit = 0.3f; }),
         {"display brightness 0.3, kept after a refused restore, journaled as read above 0"}},
        {"low power clears come after the brightness lines",
         with({},
              [](RuntimeState& j) {
                  j.lowPowerSetByUs = true;
                  j.displayRestoredUnderLowPower = 0.7f;
              }),
         lowPower,
         {},
         {"display write owed after low power mode cleared from the journal",
          "low power mode, switched off, cleared from the journal"}},
        {"an undone freeze takes off only the entries without identity",
         frozen,
         freeze,
         with({},
              [](RuntimeState& j) {
                  j.frozenProcesses = {{11, kIdentity}, {12, {}}};
              }),
         {}},
        {"every line in its order",
         with(displayKept(0.5f),
              [](RuntimeState& j) {
                  j.savedKeyboardBrightness = 0.2f;
                  j.keyboardRestoreRefused = true;
                  j.lowPowerSetByUs = true;
              }),
         all,
         with(displayKept(0.5f), [](RuntimeState& j) { j.displayRestoreRefused = false; }),
         {"display brightness 0.5, whose restore failed, marked in the journal for retry",
          "keyboard backlight 0.2, set since its refused restore, cleared from the journal",
          "low power mode, switched off, cleared from the journal"}},
    };

    // The log is cleared after build so that only the write's own lines are compared. The owed
    // edits must be empty once the write succeeds.
    for (const OwedCase& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.build(c.journal);
        Journal& journal = harness.core->journal;
        journal.owe([&](OwedEdits& owed) { owed = c.owed; });
        harness.log.clear();

        ASSERT_TRUE(journal.write([](RuntimeState&) {}).has_value());

        EXPECT_EQ(harness.core->published.state(), c.expected);
        EXPECT_EQ(harness.journalOnDisk(), c.expected);
        EXPECT_EQ(harness.log.infos(), c.lines);
        EXPECT_EQ(harness.core->published.owedEdits(), OwedEdits{});
    }
}

// The first write leaves state.json written and the file is then deleted. An edit that changes
// nothing must still create it again.
TEST(Journal, AWriteThatChangesNothingStillRewritesStateJson) {
    SessionHarness harness;
    harness.build(displayKept(0.5f));
    Journal& journal = harness.core->journal;
    ASSERT_TRUE(journal.write([](RuntimeState&) {}).has_value());
    ASSERT_TRUE(QFile::remove(journal.stateFile()));

    ASSERT_TRUE(journal.write([](RuntimeState&) {}).has_value());

    EXPECT_EQ(harness.journalOnDisk(), displayKept(0.5f));
}

// A directory in state.json's place makes the rename fail while the owed unflag waits.
TEST(Journal, AFailedWriteChangesNothingAndTheNextGoodOneTakesWhatIsOwed) {
    SessionHarness harness;
    harness.build(displayKept(0.5f));
    Journal& journal = harness.core->journal;
    OwedEdits owed;
    owed.display = KeptEdit::Unflag{0.5f};
    journal.owe([&](OwedEdits& edits) { edits = owed; });
    ASSERT_TRUE(QFile::remove(journal.stateFile()) && QDir().mkdir(journal.stateFile()));
    harness.log.clear();

    const auto failed = journal.write([](RuntimeState& j) {
        j.sleepDisabledByUs = true;
        j.lowPowerSetByUs = true;
    });
    // After the failed write the published state and the owed edits are unchanged. lowPowerWasOurs
    // is still false, since the write's own edit was never recorded.
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(harness.core->published.state(), displayKept(0.5f));
    EXPECT_EQ(harness.core->published.owedEdits(), owed);
    EXPECT_FALSE(journal.lowPowerWasOurs());
    EXPECT_TRUE(harness.log.lines().empty()) << "nothing was recorded, so nothing is logged";

    // writeOwed fails for the same reason. It logs one error and keeps the edits owed.
    journal.writeOwed();
    ASSERT_EQ(harness.log.errors().size(), 1);
    const QString error = harness.log.errors().front();
    EXPECT_TRUE(
        error.startsWith("could not write the brightness edits owed to the journal: rename "))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith("; the next journal write or transaction tries again"));
    EXPECT_EQ(harness.core->published.owedEdits(), owed);

    ASSERT_TRUE(QDir().rmdir(journal.stateFile()));
    harness.log.clear();
    ASSERT_TRUE(journal.write([](RuntimeState&) {}).has_value());

    // The good write takes only the owed unflag. The failed write's sleep and Low Power Mode flags
    // never reach the disk.
    const RuntimeState expected =
        with(displayKept(0.5f), [](RuntimeState& j) { j.displayRestoreRefused = false; });
    EXPECT_EQ(harness.journalOnDisk(), expected) << "the failed write's own edit is gone";
    EXPECT_EQ(harness.log.infos(),
              QStringList{
                  "display brightness 0.5, whose restore failed, marked in the journal for retry"});
    EXPECT_EQ(harness.core->published.owedEdits(), OwedEdits{});
}

// A clear that state.json could not take goes in with the next good write, once, and before that
// write's own edit, which may set the entry again on purpose; its failure is withdrawn unless
// lastError has moved on.
TEST(Journal, AClearThatCouldNotBeWrittenGoesInOnceWithTheNextGoodWriteBeforeItsEdit) {
    const JournalEdit nothing = [](RuntimeState&) {};
    const JournalEdit disableSleep = [](RuntimeState& j) { j.sleepDisabledByUs = true; };
    struct Case {
        const char* name;
        bool replaced;
        JournalEdit next;
        bool sleepAfter;
    };
    // The third case's own edit sets sleepDisabledByUs again after the kept clear, so the entry
    // ends true. A lastError replaced meanwhile is left alone.
    const std::vector<Case> cases = {
        {"the next write carries it", false, nothing, false},
        {"lastError replaced meanwhile", true, nothing, false},
        {"the next write sets the entry again", false, disableSleep, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.build(with({}, disableSleep));
        Journal& journal = harness.core->journal;
        PublishedState& published = harness.core->published;
        ASSERT_TRUE(QFile::remove(journal.stateFile()) && QDir().mkdir(journal.stateFile()));

        // With state.json a directory, clearUndone returns false. It publishes a failure ending in
        // "it will be retried" and counts one failure.
        EXPECT_FALSE(journal.clearUndone(QStringLiteral("sleep restored"),
                                         [](RuntimeState& j) { j.sleepDisabledByUs = false; }));
        const QString message = published.lastError().value_or(QString());
        EXPECT_TRUE(message.startsWith("sleep restored but the journal entry could not be "
                                       "cleared: rename "))
            << message.toStdString();
        EXPECT_TRUE(message.endsWith("; it will be retried"));
        EXPECT_EQ(published.failCount(), 1);

        ASSERT_TRUE(QDir().rmdir(journal.stateFile()));
        if (c.replaced) {
            published.setLastError(QStringLiteral("another failure"));
        }
        ASSERT_TRUE(journal.write(c.next).has_value());
        EXPECT_EQ(harness.journalOnDisk().sleepDisabledByUs, c.sleepAfter);
        EXPECT_EQ(published.lastError(),
                  c.replaced ? std::optional<QString>("another failure") : std::nullopt);

        // Taken once: later writes leave the entry as the journal has had it since.
        ASSERT_TRUE(journal.write(disableSleep).has_value());
        published.setLastError(message);
        ASSERT_TRUE(journal.write(nothing).has_value());
        EXPECT_TRUE(harness.journalOnDisk().sleepDisabledByUs);
        EXPECT_EQ(published.lastError(), message);
    }
}

// An audio output journaled for "usb-1" needs a restore unless "usb-1" is among the outputs
// waiting for their device. An owed unflag makes a restore needed again.
TEST(Journal, ARestoreIsNeededForWhatTheJournalHoldsOrAFailedKeptRestoreOwedToIt) {
    SessionHarness harness;
    RuntimeState journal;
    journal.savedAudioOutputs = {{"usb-1", std::nullopt, 0.5f, false, std::nullopt}};
    harness.build(journal);
    const Journal& kept = harness.core->journal;
    EXPECT_TRUE(kept.needsRestore({}));
    EXPECT_FALSE(kept.needsRestore({"usb-1"})) << "an output that waits for its device";
    harness.core->journal.owe([](OwedEdits& owed) { owed.display = KeptEdit::Unflag{0.5f}; });
    EXPECT_TRUE(kept.needsRestore({"usb-1"}));
}

// Each journal leads to a different reason to doubt a reading of the kept display at 0.3. The case
// names take "boot-A" as this boot and "boot-0" as an earlier one. The journal without our Low
// Power Mode gives no doubt.
TEST(Journal, AReadingOfTheKeptDisplayIsDoubtedWhileOurLowPowerModeMayRescaleIt) {
    const RuntimeState keptUnderLowPower = with(displayKept(0.3f), [](RuntimeState& j) {
        j.keptDisplayUnderLowPower = 0.3f;
        j.keptDisplayUnderLowPowerBoot = QStringLiteral("boot-A");
    });
    const auto claimedBefore = with(keptUnderLowPower, [](RuntimeState& j) {
        j.lowPowerSetByUs = true;
        j.keptDisplayUnderLowPowerBoot = QStringLiteral("boot-0");
    });
    const auto on = with({}, [](RuntimeState& j) { j.lowPowerSetByUs = true; });
    struct Case {
        const char* name;
        RuntimeState journal;
        bool switchedOff;
        std::optional<QString> doubt;
    };
    const std::vector<Case> cases = {
        {"our low power mode is on", on, false, "under our low power mode, which rescales it"},
        {"a claim from before the Mac started", claimedBefore, false,
         "while our low power mode, journaled on before the Mac last started, may still be on, "
         "which rescales it"},
        {"ours went off in this run", on, true,
         "after our low power mode was or may have been on in this run, which rescales it until "
         "some time after it goes off"},
        {"read under it in this boot", keptUnderLowPower, false,
         "after our low power mode was or may have been on over it since the Mac last started, "
         "which rescales it until some time after it goes off"},
        {"no low power mode of ours", displayKept(0.3f), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.build(c.journal);
        // A write in this run clears lowPowerSetByUs, so the mode was ours earlier in the run.
        if (c.switchedOff) {
            ASSERT_TRUE(
                harness.core->journal.write([](RuntimeState& j) { j.lowPowerSetByUs = false; }));
        }
        EXPECT_EQ(harness.core->journal.keptDisplayReadDoubt(), c.doubt);
    }
}

// state.json read again between transactions publishes what another process (the recovery agent)
// wrote there. A failure to undo an entry that it no longer holds is withdrawn; any other failure,
// and one about an entry still held, stays; a file that cannot be read changes nothing.
TEST(Journal, AReadingAgainPublishesWhatAnotherProcessWroteAndWithdrawsTheFailureItSettled) {
    // The journal holds sleep and docker entries. The undo failure is tied to sleepDisabledByUs by
    // the predicate passed with it.
    const RuntimeState held = with({}, [](RuntimeState& j) {
        j.sleepDisabledByUs = true;
        j.dockerFrozen = true;
    });
    const RuntimeState sleepBack = with(held, [](RuntimeState& j) { j.sleepDisabledByUs = false; });
    const RuntimeState dockerBack = with(held, [](RuntimeState& j) { j.dockerFrozen = false; });
    const QString undo = QStringLiteral("could not restore sleep: pmset exited with status 1");
    struct Case {
        const char* name;
        // Absent: state.json cannot be read.
        std::optional<RuntimeState> written;
        bool replaced;
        RuntimeState published;
        std::optional<QString> lastError;
    };
    const std::vector<Case> cases = {
        {"the agent put sleep back", sleepBack, false, sleepBack, std::nullopt},
        {"sleep is still journaled", dockerBack, false, dockerBack, undo},
        {"another failure came after it", sleepBack, true, sleepBack, "could not arm backstop"},
        {"state.json cannot be read", std::nullopt, false, held, undo},
    };
    // Worked through: the agent clears sleep and the failure is withdrawn; it clears docker
    // instead and the failure stays. A later failure is never withdrawn, and an unreadable file
    // leaves the published state and the failure as they were.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.build(held);
        Journal& journal = harness.core->journal;
        PublishedState& published = harness.core->published;
        journal.recordUndoFailure(undo, [](const RuntimeState& j) { return j.sleepDisabledByUs; });
        EXPECT_EQ(published.lastError(), undo);
        if (c.replaced) {
            published.recordFailure(QStringLiteral("could not arm backstop"));
        }
        if (c.written) {
            ASSERT_TRUE(Store(harness.paths).write(*c.written, journal.stateFile()));
        } else {
            // The directory in state.json's place makes reread fail to read it.
            ASSERT_TRUE(QFile::remove(journal.stateFile()) && QDir().mkdir(journal.stateFile()));
        }

        journal.reread();
        EXPECT_EQ(published.state(), c.published);
        EXPECT_EQ(published.lastError(), c.lastError);
    }
}

// A change another process makes to state.json is published without a transaction of ours, but
// never inside one: a running transaction keeps the journal it read, and the change is read once
// it has finished.
TEST(JournalFollower, AChangeMadeByAnotherProcessIsPublishedBetweenTransactions) {
    SessionHarness harness;
    harness.build(with({}, [](RuntimeState& j) { j.sleepDisabledByUs = true; }));
    const PublishedState& published = harness.core->published;
    // The follower must be started before it publishes changes made by another process.
    harness.core->follower.start();

    // A closed gate holds the transaction body until the file has been changed.
    testkit::Gate gate;
    gate.close();
    const auto running =
        harness.open<void>("end", std::nullopt, [&](RecoveryLock::Held) -> QCoro::Task<void> {
            auto passing = gate.pass();
            co_await passing;
        });
    // Once the body waits at the gate, an empty journal is written by another Store. The loop then
    // pumps 300 ms with the transaction still open.
    ASSERT_TRUE(testkit::pumpUntil([&] { return gate.waiting() == 1; }));
    ASSERT_TRUE(Store(harness.paths).write(RuntimeState{}, harness.file(Store::stateFileName)));
    (void)testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(published.state().sleepDisabledByUs) << "read inside the transaction";

    // Opening the gate lets the transaction finish, and only then is the empty journal published.
    gate.open();
    ASSERT_TRUE(testkit::pumpUntil([&] { return running->has_value(); }));
    EXPECT_TRUE(testkit::pumpUntil([&] { return !published.state().sleepDisabledByUs; }));

    // With no transaction running, at once.
    RuntimeState docker;
    // With no transaction open, a second change is published without any gate.
    docker.dockerFrozen = true;
    ASSERT_TRUE(Store(harness.paths).write(docker, harness.file(Store::stateFileName)));
    EXPECT_TRUE(testkit::pumpUntil([&] { return published.state() == docker; }));
}

} // namespace
} // namespace wyndlark
