/*
 * Tests what a session core does when a transaction body leaves a privileged command running. In
 * each case the harness builds a core from a journal. An "end" transaction body starts a
 * LockHoldingChild on the held lock's handle and passes its command to core.hold.stopTransaction.
 * The tests then check the lock, the unfinished-command record, the warnings and the log while the
 * child runs, and what is done once it exits. The second test makes state.json unparsable before
 * the child exits 0. It then checks that the clear the exit owes is kept and written by the first
 * journal write after the file reads again. Each case runs in order: build, the holding
 * transaction, child->exit, then pumpUntil on the awaited effect.
 */
#include "support/SessionHarness.h"

#include "app/state/UnfinishedCommandRecord.h"
#include "support/Files.h"

#include <QFile>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::finish;
using testkit::LockHoldingChild;
using testkit::pumpUntil;
using testkit::SessionHarness;
using Refusal = TransactionRefusal;

// Returns a body that takes the held lock and ends at once, so the runs below test only whether a
// transaction is admitted, not what its body does.
TransactionRunner::Body<void> nothing() {
    return [](RecoveryLock::Held) -> QCoro::Task<void> { co_return; };
}

// A transaction whose body left a privileged command running, in the transactions that come
// while it runs and after it exits.
TEST(CommandHold, ACommandLeftRunningKeepsTheLockUntilItExitsAndThenWhatWasOwedIsDone) {
    // Each status is paired with one owed item: exit 1 with an owed quit, exit 0 with a lid event.
    // The expectations further down derive the owed end from status == 1 alone.
    struct Case {
        const char* name;
        int status;
        Deferred owed;
    };
    const std::vector<Case> cases = {
        {"exit 0 after a lid event", 0, Deferred::lidEvent()},
        {"exit 1 after a quit", 1, Deferred::end(EndReason::quit)},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        RuntimeState journal;
        // The journal claims sleep as disabled by us, so this is the entry
        // PendingUndo::sleepRestored can clear. An exit 0 clears it on disk; an exit 1 leaves it
        // true.
        journal.sleepDisabledByUs = true;
        harness.build(journal);
        SessionCore& core = *harness.core;
        core.published.setSession(Session{harness.clock.now(), harness.clock.now(), {}});
        std::vector<bool> resyncs;
        // Collects every resync request with its replay-lid argument. The lid case expects exactly
        // one, carrying true; the quit case expects none.
        core.published.setResyncAfterCommand([&](bool replayLid) { resyncs.push_back(replayLid); });
        std::unique_ptr<LockHoldingChild> child;

        // The holding transaction defers a user end. Its body hands stopTransaction a command that
        // timed out after 20 s and did not stop on SIGTERM within 3 s. Those two numbers reappear
        // word for word in the expected warning.
        const auto ended = harness.run<void>(
            "end", Deferred::end(EndReason::user),
            [&](RecoveryLock::Held held) -> QCoro::Task<void> {
                // The child gets the held lock's handle and a release file under the harness home.
                // The lock is then still held after the body returns.
                child = std::make_unique<LockHoldingChild>(held.handle(),
                                                           harness.home.filePath("release"));
                core.hold.stopTransaction(
                    CommandStillRunningError{
                        child->command,
                        CommandStillRunningError::Reason::timeout(runtime::Seconds(20)),
                        runtime::Seconds(3)},
                    std::nullopt, PendingUndo::sleepRestored);
                co_return;
            });
        ASSERT_TRUE(ended);
        ASSERT_TRUE(child);
        // The pid goes into both expected fragments. `what` names the command with its pid, and
        // `kill` opens the manual-stop hint, which each message closes with ")".
        const qint32 pid = child->command->pid();
        const QString what =
            "`/usr/bin/pmset -a disablesleep 0` (pid " + QString::number(pid) + ")";
        const QString kill = "(sudo kill " + QString::number(pid);

        EXPECT_FALSE(harness.lockIsFree()) << "the lock stays held past the transaction";
        // The record on disk must carry the child's command text, pid and identity.
        const auto record =
            Store(harness.paths)
                .read<UnfinishedCommandRecord>(harness.file(Store::unfinishedCommandFileName));
        // Both the read result and the record inside it must be present before they are
        // dereferenced.
        ASSERT_TRUE(record && *record);
        EXPECT_EQ((*record)->command, "/usr/bin/pmset -a disablesleep 0");
        EXPECT_EQ((*record)->pid, pid);
        EXPECT_EQ((*record)->identity, child->command->identity());
        EXPECT_EQ(core.published.commandWarning(),
                  what +
                      " did not finish within 20 s and did not stop on SIGTERM within 3 s; it "
                      "is left running, not killed; Wyndlark holds the recovery lock and will "
                      "not quit until it exits " +
                      kill + " to stop it by hand)");
        // Exactly one notification carries this title.
        EXPECT_EQ(harness.notifier.titled("Power command still running").size(), 1u);
        EXPECT_TRUE(harness.log.errors().contains(
            "recovery lock kept for " + what +
            " until it exits; Wyndlark cannot start, end or recover until then; stop it by hand " +
            kill + ") and the end is retried when it exits"));

        // Refused at once, without waiting for the lock: the owed work is recorded, the rest not.
        core.lifecycle.quitRequested = true;
        // The submitted transaction's name follows the owed variant: an owed End runs as "end", a
        // lid event as "lid close".
        const QString name = std::holds_alternative<Deferred::End>(c.owed.value)
                                 ? QStringLiteral("end")
                                 : QStringLiteral("lid close");
        // The owed transaction and a plain start are both refused with the child's pid. The
        // published warning then names the start, the last one refused.
        EXPECT_EQ(harness.run<void>(name, c.owed, nothing()),
                  std::unexpected(Refusal(Refusal::CommandRunning{pid})));
        EXPECT_EQ(harness.run<void>("start", std::nullopt, nothing()),
                  std::unexpected(Refusal(Refusal::CommandRunning{pid})));
        EXPECT_EQ(core.published.commandWarning(),
                  "start skipped, nothing changed: " + what +
                      " is still running and holds the recovery lock until it exits " + kill +
                      " to stop it by hand)");
        // Quit case: quitRequested is moved into pendingEnd (quit) and cleared, and
        // lidEventDeferred stays false. Lid case: lidEventDeferred becomes true, pendingEnd stays
        // empty, and quitRequested keeps the true set above.
        const bool owedEnd = c.status == 1;
        EXPECT_EQ(core.lifecycle.pendingEnd,
                  owedEnd ? std::optional(EndReason::quit) : std::nullopt);
        EXPECT_EQ(core.lifecycle.quitRequested, !owedEnd);
        EXPECT_EQ(core.lifecycle.lidEventDeferred, !owedEnd);
        EXPECT_EQ(core.published.failCount(), 0) << "a running command is no failure";

        // Cleared so that the first info line after the exit is the exit report itself.
        harness.log.clear();
        child->exit(c.status);
        // A resync marks the lid case done and a recorded end marks the quit case done, so waiting
        // for either covers both.
        ASSERT_TRUE(pumpUntil([&] { return !resyncs.empty() || !harness.ends.empty(); }));

        EXPECT_TRUE(harness.lockIsFree());
        EXPECT_FALSE(QFile::exists(harness.file(Store::unfinishedCommandFileName)));
        EXPECT_EQ(core.published.commandWarning(), std::nullopt);
        EXPECT_EQ(core.hold.command(), nullptr);
        const QStringList infos = harness.log.infos();
        EXPECT_EQ(infos.first(), what + " exited with status " + QString::number(c.status));
        EXPECT_TRUE(infos.contains("recovery lock released"));
        // Exit 1 leaves the sleep flag on disk. The owed quit comes back as EndReason::user, with
        // no resync. Exit 0 clears the flag, logs exit, sleep restored and lock released in that
        // order, and replays the lid event once.
        if (owedEnd) {
            EXPECT_EQ(harness.journalOnDisk().sleepDisabledByUs, true)
                << "a failed command confirms nothing";
            EXPECT_EQ(harness.ends, std::vector<EndReason>{EndReason::user})
                << "a quit owed meanwhile is retried as the user's end";
            EXPECT_TRUE(
                infos.contains("retrying pending end (quit) now that " + what + " has exited"));
            EXPECT_TRUE(resyncs.empty());
        } else {
            EXPECT_EQ(harness.journalOnDisk().sleepDisabledByUs, false);
            EXPECT_EQ(infos.mid(1, 2), (QStringList{"sleep restored: " + what + " exited 0",
                                                    "recovery lock released"}));
            EXPECT_EQ(resyncs, std::vector<bool>{true}) << "the deferred lid event is replayed";
            EXPECT_FALSE(core.lifecycle.lidEventDeferred);
            EXPECT_TRUE(harness.ends.empty());
        }
    }
}

// A command that undid a change exits 0 while state.json cannot be read: the clear is kept, and
// the first transaction once the journal reads again writes it, so nothing is undone twice (not
// even a Low Power Mode the user has since turned on) and the kept failure is withdrawn.
TEST(CommandHold, AClearKeptForAnUnreadableJournalIsWrittenOnceItReadsAgain) {
    // undo is the kind of change the exit is taken to have undone, and flag points at the journal
    // member it clears. next is what runs after state.json is readable again.
    struct Case {
        const char* name;
        PendingUndo undo;
        bool RuntimeState::*flag;
        // What comes once the journal reads again.
        std::function<void(SessionHarness&)> next;
    };
    // In the first case a bare "lid open" transaction's empty write carries the kept clear. In the
    // second the user turns Low Power Mode on before a user end. That end must return Restored
    // without switching the mode off, because the kept clear of lowPowerSetByUs goes in first.
    const std::vector<Case> cases = {
        {"sleep put back, then a transaction writes the journal", PendingUndo::sleepRestored,
         &RuntimeState::sleepDisabledByUs,
         [](SessionHarness& h) {
             ASSERT_TRUE(h.run<void>("lid open", std::nullopt,
                                     [&h](RecoveryLock::Held) -> QCoro::Task<void> {
                                         EXPECT_TRUE(h.core->journal.write([](RuntimeState&) {}));
                                         co_return;
                                     }));
         }},
        {"low power mode switched off, then the user turns it on and a session ends",
         PendingUndo::lowPowerOff, &RuntimeState::lowPowerSetByUs,
         [](SessionHarness& h) {
             h.sleepGuard.lowPowerOn = true;
             EXPECT_EQ(finish(h.core->ending.end(EndReason::user)),
                       EndOutcome(EndOutcome::Restored{}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        RuntimeState journal;
        // Sets only the member this case's undo clears, through the member pointer.
        journal.*c.flag = true;
        harness.build(journal);
        SessionCore& core = *harness.core;
        std::unique_ptr<LockHoldingChild> child;
        ASSERT_TRUE(harness.run<void>(
            "end", std::nullopt, [&](RecoveryLock::Held held) -> QCoro::Task<void> {
                child = std::make_unique<LockHoldingChild>(held.handle(),
                                                           harness.home.filePath("release"));
                core.hold.stopTransaction(
                    CommandStillRunningError{
                        child->command,
                        CommandStillRunningError::Reason::timeout(runtime::Seconds(20)),
                        runtime::Seconds(3)},
                    std::nullopt, c.undo);
                co_return;
            }));
        ASSERT_TRUE(child);

        // An unterminated "{" written with mode 0600 leaves state.json present but unparsable when
        // the child exits 0.
        testkit::writeFile(harness.file(Store::stateFileName), "{", 0600);
        child->exit(0);
        // The kept clear shows as an uncleared message, which is also published as lastError.
        ASSERT_TRUE(pumpUntil([&] { return core.journal.unclearedMessage().has_value(); }));
        const QString kept = *core.journal.unclearedMessage();
        EXPECT_TRUE(kept.contains(" exited 0, but the journal could not be read to clear its "
                                  "entry: "))
            << kept.toStdString();
        EXPECT_EQ(core.published.lastError(), kept);
        // The lock is released even though the clear could not be written.
        ASSERT_TRUE(pumpUntil([&] { return harness.lockIsFree(); }));

        // The readable file written back still holds the original journal with the flag set. Only
        // the kept clear can take it off.
        ASSERT_TRUE(Store(harness.paths).write(journal, harness.file(Store::stateFileName)));
        c.next(harness);

        // The last check passes unless this is the lowPowerOff case with the mode now off.
        EXPECT_FALSE(harness.journalOnDisk().*c.flag);
        EXPECT_EQ(core.published.lastError(), std::nullopt);
        EXPECT_FALSE(core.journal.unclearedMessage());
        EXPECT_TRUE(harness.sleepGuard.lowPowerOn || c.undo != PendingUndo::lowPowerOff)
            << "the user's own Low Power Mode stays on";
    }
}

} // namespace
} // namespace wyndlark
