/*
 * Undoes what the journal records as one coroutine holding the recovery lock: it turns sleep back
 * on if we turned it off, then, only if the journal marks Low Power Mode as ours, reads the claim
 * made before a restart and switches the mode off, and only after that undoes the lid-close
 * actions and App Nap overrides and writes the display level owed after the mode. Each await is
 * followed by a guard check, since the owner may be gone when the coroutine resumes. A command
 * left running returns that command at once, after the hold stops the transaction with the undo
 * still pending.
 */
#include "app/session/restore/JournalRestore.h"

#include "app/session/transactions/StillRunning.h"
#include "runtime/Log.h"

namespace wyndlark {

JournalRestore::JournalRestore(QObject& guard, PublishedState& published, Journal& journal,
                               CommandHold& hold, BrightnessRestore& brightness,
                               LowPowerSwitch& lowPower, LidUndo& lid, AppNapRestore& appNap,
                               const SleepGuarding& sleepGuard)
    : m_guard(&guard)
    , m_published(published)
    , m_journal(journal)
    , m_hold(hold)
    , m_brightness(brightness)
    , m_lowPower(lowPower)
    , m_lid(lid)
    , m_appNap(appNap)
    , m_sleepGuard(sleepGuard) {}

void JournalRestore::undoTheRest() {
    m_lid.undoInJournal();
    m_appNap.restoreInJournal();
}

QCoro::Task<std::shared_ptr<UnfinishedCommand>>
JournalRestore::restoreAll(RecoveryLock::Held held) {
    // Copied into the coroutine frame, so the checks after each co_await read a pointer that
    // outlives this object rather than a member of an object that may already be destroyed.
    const QPointer<QObject> guard = m_guard;
    const std::shared_ptr<UnfinishedCommand> nothing;
    if (m_published.state().sleepDisabledByUs) {
        auto enabling = m_sleepGuard.setSleepDisabled(false, held, {});
        const auto enabled = co_await enabling;
        if (!guard) {
            co_return nothing;
        }
        if (enabled) {
            (void)m_journal.clearUndone(
                QStringLiteral("sleep restored"),
                [](RuntimeState& journal) { journal.sleepDisabledByUs = false; });
            Log::info(QStringLiteral("sleep restored"));
        } else if (const CommandStillRunningError* still = stillRunning(enabled.error())) {
            // Returns before Low Power Mode and the rest are touched; the hold keeps restoring
            // sleep as the undo still pending.
            m_hold.stopTransaction(*still, std::nullopt, PendingUndo::sleepRestored);
            co_return still->command;
        } else {
            m_journal.recordUndoFailure(
                QStringLiteral("could not restore sleep: ") + enabled.error().description(),
                [](const RuntimeState& journal) { return journal.sleepDisabledByUs; });
        }
    }

    // Without our ownership of the mode nothing is switched off; only the remaining undo runs, and
    // the nothing result is returned.
    if (!m_published.state().lowPowerSetByUs) {
        // Someone else cleared the mode: the display level owed after ours is not owed any more.
        if (m_journal.withOwedEdits().displayRestoredUnderLowPower) {
            m_brightness.dropDisplayWrite(QStringLiteral("the mode was cleared by someone else"));
        }
        undoTheRest();
        co_return nothing;
    }

    auto claiming = m_lowPower.readClaimedBeforeRestart();
    co_await claiming;
    if (!guard) {
        co_return nothing;
    }
    m_lowPower.dropDisplayWriteIfMoved();
    // The lock is handed on here; it is not used again in this coroutine.
    auto disabling = m_sleepGuard.setLowPowerMode(false, std::move(held), {});
    const auto disabled = co_await disabling;
    if (!guard) {
        co_return nothing;
    }
    if (disabled) {
        m_journal.clearLowPowerOwnership(QStringLiteral("low power mode cleared"));
        Log::info(QStringLiteral("low power mode cleared"));
        undoTheRest();
        // The owed display level is written last, once the mode is off and the other undo steps
        // have run.
        m_brightness.settleDisplayAfterLowPower();
        co_return nothing;
    }
    if (const CommandStillRunningError* still = stillRunning(disabled.error())) {
        m_hold.stopTransaction(*still, std::nullopt, PendingUndo::lowPowerOff);
        co_return still->command;
    }
    // A plain failure still lets the lid and App Nap undo run below; it is recorded with the
    // journal's ownership flag as its test.
    m_journal.recordUndoFailure(
        QStringLiteral("could not clear low power mode: ") + disabled.error().description(),
        [](const RuntimeState& journal) { return journal.lowPowerSetByUs; });
    undoTheRest();
    co_return nothing;
}

} // namespace wyndlark
