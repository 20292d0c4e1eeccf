/*
 * Keeps state.json and its published copy in step. A write starts from the published state,
 * applies the owed edits, then any clear kept from an earlier failed write, then the caller's
 * edit. It derives the low-power and kept-reading notes before persisting, and only a successful
 * store write publishes the result and empties the owed edits. m_lowPowerWasOurs is only ever set
 * to true after construction, and it picks the doubt text for a kept display reading. A failed
 * clear waits in m_uncleared and an undo failure in m_undoFailure. Each is withdrawn, clearing
 * lastError only while it still shows its message, once a write or reread shows the journal
 * settled.
 */
#include "app/session/journal/Journal.h"

#include "runtime/Log.h"

#include <utility>

namespace wyndlark {

namespace {

// The notes about brightness kept under Low Power Mode, which a clear never decides.
RuntimeState withoutKeptNotes(RuntimeState journal) {
    // These notes are stripped on both sides in settles, so a clear is judged settled whatever
    // they say.
    journal.displayRestoredUnderLowPower.reset();
    journal.keptDisplayUnderLowPower.reset();
    journal.keptDisplayUnderLowPowerBoot.reset();
    journal.keptDisplayReadLit.reset();
    return journal;
}

// Nothing is left to undo apart from brightness levels kept after a refused restore.
bool holdsOnlyKeptBrightness(const RuntimeState& journal) {
    // Example: a saved display level with displayRestoreRefused and nothing else set counts as
    // kept-only. The same level without the refusal still needs a restore.
    return !journal.sleepDisabledByUs && !journal.lowPowerSetByUs && !journal.dockerFrozen &&
           journal.frozenProcesses.empty() && journal.savedAudioOutputs.empty() &&
           journal.appNapOverrides.empty() && !journal.savedOutputVolume && !journal.savedMuted &&
           (!journal.savedDisplayBrightness || journal.displayRestoreRefused) &&
           (!journal.savedKeyboardBrightness || journal.keyboardRestoreRefused);
}

} // namespace

Journal::Journal(const Store& store, PublishedState& published, QString boot)
    : m_store(store)
    , m_published(published)
    , m_boot(std::move(boot)) {
    const RuntimeState& launched = m_published.state();
    // A low-power claim journaled under an earlier boot session does not make the mode ours in
    // this run.
    m_lowPowerWasOurs = launched.lowPowerSetByUs && !launched.lowPowerClaimFromEarlierBoot(m_boot);
}

QString Journal::stateFile() const {
    return m_store.location(QString::fromLatin1(Store::stateFileName));
}

std::expected<void, StoreError> Journal::write(const JournalEdit& edit) {
    const OwedEdits owed = m_published.owedEdits();
    RuntimeState copy = m_published.state();
    // Everything is applied to a copy. If persist fails, the published state and the owed edits
    // stay as they were, so the next write tries them again.
    owed.apply(copy);
    // Before the edit, which may set the entry again on purpose (a start's intent after sleep was
    // put back): the edit wins, and the clear counts as written.
    const bool carriesClear = m_uncleared.has_value();
    if (carriesClear) {
        m_uncleared->clear(copy);
    }
    edit(copy);

    // Asked of the journal as it was before this write: a claim from an earlier boot is not ours.
    const bool claim = m_published.state().lowPowerClaimFromEarlierBoot(m_boot);
    // Once ours in this run it stays ours, even when this edit clears lowPowerSetByUs.
    const bool ours = m_lowPowerWasOurs || (!claim && copy.lowPowerSetByUs);
    copy.noteLowPowerOverKeptDisplay(ours, m_boot);
    // A reading is kept only while it describes the display's refused saved level.
    if (copy.keptDisplayReadLit && !(copy.displayRestoreRefused && copy.savedDisplayBrightness &&
                                     *copy.savedDisplayBrightness == *copy.keptDisplayReadLit)) {
        copy.keptDisplayReadLit.reset();
    }

    if (auto persisted = persist(std::move(copy)); !persisted) {
        return persisted;
    }
    // Logged only after a successful write, from the owed copy taken before it was emptied.
    for (const QString& line : owed.keptLines() + owed.lowPowerLines()) {
        Log::info(line);
    }
    m_published.setOwedEdits(OwedEdits{});
    // Taken once: applied again, it would clear an entry set since.
    if (carriesClear) {
        settleUncleared();
    }
    return {};
}

std::expected<void, StoreError> Journal::persist(RuntimeState journal) {
    // A store failure returns before anything is published or marked ours.
    if (auto written = m_store.write(journal, stateFile()); !written) {
        return written;
    }
    if (journal.lowPowerSetByUs && !journal.lowPowerClaimFromEarlierBoot(m_boot)) {
        m_lowPowerWasOurs = true;
    }
    // Computed before the journal is moved into the published state on the next line.
    const bool settled = m_uncleared && settles(*m_uncleared, journal);
    m_published.setState(std::move(journal));
    if (settled) {
        settleUncleared();
    }
    return {};
}

void Journal::settleUncleared() {
    // lastError is cleared only while it still shows this message, so a newer failure stays
    // visible.
    if (m_uncleared && m_published.lastError() == m_uncleared->message) {
        m_published.setLastError(std::nullopt);
    }
    m_uncleared.reset();
}

bool Journal::settles(const Uncleared& uncleared, const RuntimeState& journal) const {
    RuntimeState cleared = journal;
    uncleared.clear(cleared);
    // Settled when applying the clear would change nothing apart from the kept notes, or when only
    // refused kept brightness is left anyway.
    return withoutKeptNotes(cleared) == withoutKeptNotes(journal) ||
           holdsOnlyKeptBrightness(journal);
}

std::expected<void, StoreError> Journal::load() {
    auto loaded = m_store.loadState();
    if (!loaded) {
        return std::unexpected(std::move(loaded).error());
    }
    // When the store has no state yet, the clean journal is published.
    RuntimeState journal = loaded->value_or(RuntimeState::clean());
    if (journal.lowPowerSetByUs && !journal.lowPowerClaimFromEarlierBoot(m_boot)) {
        m_lowPowerWasOurs = true;
    }
    m_published.setState(std::move(journal));
    return {};
}

void Journal::writeOwed() {
    // A kept clear is written as soon as the journal can take it: until then a restore would undo
    // its change again, and the backstop agent reads it from state.json.
    if (m_published.owedEdits().isEmpty() && !m_uncleared) {
        return;
    }
    // An empty edit: write itself carries the owed edits and the kept clear.
    const auto written = write([](RuntimeState&) {});
    if (written) {
        return;
    }
    // On failure the owed edits stay published, and each owed part gets its own error line.
    const QString error = written.error().description();
    const OwedEdits& owed = m_published.owedEdits();
    if (!owed.freeze.isEmpty()) {
        Log::error(QStringLiteral("could not clear the entries of an undone freeze from the "
                                  "journal: ") +
                   error +
                   QStringLiteral("; the status leaves them out, and the next journal write takes "
                                  "them off"));
    }
    if (!owed.keptLines().isEmpty()) {
        Log::error(QStringLiteral("could not write the brightness edits owed to the journal: ") +
                   error + QStringLiteral("; the next journal write or transaction tries again"));
    }
    if (!owed.lowPowerLines().isEmpty()) {
        Log::error(
            QStringLiteral("could not write the low power mode edits owed to the journal: ") +
            error + QStringLiteral("; the next journal write or transaction tries again"));
    }
    if (m_uncleared) {
        Log::error(QStringLiteral("could not write the journal clear kept from an earlier "
                                  "failure: ") +
                   error + QStringLiteral("; the next journal write or transaction tries again"));
    }
}

RuntimeState Journal::withOwedEdits() const {
    RuntimeState journal = m_published.state();
    m_published.owedEdits().apply(journal);
    return journal;
}

void Journal::owe(const std::function<void(OwedEdits&)>& change) {
    OwedEdits owed = m_published.owedEdits();
    change(owed);
    m_published.setOwedEdits(std::move(owed));
}

void Journal::clearUndoneFreeze(const UndoneFreeze& undone) {
    owe([&undone](OwedEdits& owed) {
        owed.freeze.pids.unite(undone.pids);
        owed.freeze.docker = owed.freeze.docker || undone.docker;
    });
    writeOwed();
}

bool Journal::needsRestore(const QSet<QString>& leavingOutAudioOf) const {
    if (m_published.state().isDirty(leavingOutAudioOf)) {
        return true;
    }
    const OwedEdits& owed = m_published.owedEdits();
    // Besides a dirty journal, only an owed Unflag edit for the display or the keyboard calls for
    // a restore.
    const auto unflag = [](const std::optional<KeptEdit>& edit) {
        return edit && edit->as<KeptEdit::Unflag>() != nullptr;
    };
    return unflag(owed.display) || unflag(owed.keyboard);
}

std::optional<QString> Journal::keptDisplayReadDoubt() const {
    // Judged on the journal with owed edits applied. An earlier-boot claim not yet known as ours
    // gives the "may still be on" text first.
    const RuntimeState journal = withOwedEdits();
    if (journal.lowPowerSetByUs) {
        if (!m_lowPowerWasOurs && journal.lowPowerClaimFromEarlierBoot(m_boot)) {
            return QStringLiteral("while our low power mode, journaled on before the Mac last "
                                  "started, may still be on, which rescales it");
        }
        return QStringLiteral("under our low power mode, which rescales it");
    }
    if (m_lowPowerWasOurs) {
        return QStringLiteral("after our low power mode was or may have been on in this run, "
                              "which rescales it until some time after it goes off");
    }
    if (journal.keptDisplayReadUnderLowPower(m_boot)) {
        return QStringLiteral("after our low power mode was or may have been on over it since the "
                              "Mac last started, which rescales it until some time after it goes "
                              "off");
    }
    return std::nullopt;
}

// On failure, the failure is recorded and the edit kept as the single pending clear, replacing any
// earlier one, for the next write to apply.
bool Journal::clearUndone(const QString& message, const JournalEdit& edit) {
    const auto written = write(edit);
    if (written) {
        return true;
    }
    const QString text = message + QStringLiteral(" but the journal entry could not be cleared: ") +
                         written.error().description() + QStringLiteral("; it will be retried");
    m_published.recordFailure(text);
    keepUncleared(text, edit);
    return false;
}

bool Journal::clearLowPowerOwnership(const QString& message) {
    // Marked ours before clearing, so the doubt about a kept reading outlives the cleared flag.
    if (m_published.state().lowPowerSetByUs) {
        m_lowPowerWasOurs = true;
    }
    const bool cleared =
        clearUndone(message, [](RuntimeState& journal) { journal.lowPowerSetByUs = false; });
    if (!cleared) {
        // If the clear fails, turning low power off is also owed, on top of the kept clear.
        owe([](OwedEdits& owed) { owed.lowPowerOff = true; });
    }
    return cleared;
}

void Journal::keepUncleared(QString message, JournalEdit clear) {
    m_uncleared = Uncleared{std::move(message), std::move(clear)};
}

std::optional<QString> Journal::unclearedMessage() const {
    if (!m_uncleared) {
        return std::nullopt;
    }
    return m_uncleared->message;
}

void Journal::recordUndoFailure(const QString& text, Records records) {
    m_published.recordFailure(text);
    // Replaces any earlier undo failure; only the latest one can be withdrawn.
    m_undoFailure = UndoFailure{text, std::move(records)};
}

void Journal::reread() {
    auto loaded = m_store.loadState();
    // A read failure keeps the published state as it is.
    if (!loaded) {
        return;
    }
    RuntimeState journal = loaded->value_or(RuntimeState::clean());
    if (journal != m_published.state()) {
        Log::info(QStringLiteral("state.json was changed by another process; read again"));
    }
    if (journal.lowPowerSetByUs && !journal.lowPowerClaimFromEarlierBoot(m_boot)) {
        m_lowPowerWasOurs = true;
    }
    // Our own writes are read here too: an undo that a later end of ours made withdraws the
    // failure of an earlier one as well.
    if (m_undoFailure && m_published.lastError() != m_undoFailure->message) {
        m_undoFailure.reset();
    }
    // Withdrawn when the reread journal no longer records what the failed undo left behind.
    const bool withdrawn = m_undoFailure && !m_undoFailure->records(journal);
    const bool settled = m_uncleared && settles(*m_uncleared, journal);
    m_published.setState(std::move(journal));
    if (withdrawn) {
        m_published.setLastError(std::nullopt);
        m_undoFailure.reset();
    }
    if (settled) {
        settleUncleared();
    }
}

} // namespace wyndlark
