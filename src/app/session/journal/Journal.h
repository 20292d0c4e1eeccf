#pragma once

#include "app/session/journal/JournalEdit.h"
#include "app/session/journal/OwedEdits.h"
#include "app/session/model/PublishedState.h"
#include "app/state/Store.h"
#include "app/state/StoreError.h"

#include <QSet>
#include <QString>
#include <expected>
#include <functional>
#include <optional>

namespace wyndlark {

// The recovery journal's discipline: every write of state.json, the edits owed to it, and who
// owns Low Power Mode in this run. Writes are made inside recovery transactions, so the lock is
// held while state.json changes. Main thread.
class Journal {
public:
    // Whether a journal still records the change a failure was about.
    using Records = std::function<bool(const RuntimeState&)>;
    // `boot` is the running boot session. The published journal is the one read at launch, and
    // says whether our Low Power Mode may already be on.
    Journal(const Store& store, PublishedState& published, QString boot);

    // Applies the owed edits, a kept clear and then `edit` to a copy of the published journal,
    // keeps its Low Power Mode notes consistent, writes it to state.json (every time, changed or
    // not) and publishes it; then logs what the owed edits recorded and forgets them and the
    // clear. A failed write changes nothing here, and `edit` is lost unless the caller records it
    // as owed.
    [[nodiscard]] std::expected<void, StoreError> write(const JournalEdit& edit);
    // The single place state.json is written: publishes `journal` once it is on disk, takes Low
    // Power Mode ownership from it, and settles a pending clear that it now carries.
    [[nodiscard]] std::expected<void, StoreError> persist(RuntimeState journal);
    // Replaces the published journal with state.json (the clean journal when there is none).
    [[nodiscard]] std::expected<void, StoreError> load();
    // Writes the owed edits and a kept clear alone, when there are any; a failure is only logged
    // and they stay owed.
    void writeOwed();

    // The published journal with the owed edits applied: the journal's truth.
    [[nodiscard]] RuntimeState withOwedEdits() const;
    // Changes the owed edits (the views hear of it).
    void owe(const std::function<void(OwedEdits&)>& change);
    // Merges a freeze undone in the system into the owed edits and tries to write them at once.
    void clearUndoneFreeze(const UndoneFreeze& undone);

    // Whether the journal, apart from these outputs, still needs a restore, or a failed restore of
    // a kept brightness is owed to it.
    [[nodiscard]] bool needsRestore(const QSet<QString>& leavingOutAudioOf) const;
    // Why a reading of the display's kept level may not be the level the user set; absent when
    // there is no doubt.
    [[nodiscard]] std::optional<QString> keptDisplayReadDoubt() const;

    // Journals `edit`, which clears a change already undone in the system. On failure records
    // "<message> but the journal entry could not be cleared: ..." and keeps the clear for the next
    // write. True when the journal took it.
    [[nodiscard]] bool clearUndone(const QString& message, const JournalEdit& edit);
    // Clears lowPowerSetByUs after Low Power Mode went off; when the journal cannot take it, every
    // later write clears it. True when the journal took it.
    bool clearLowPowerOwnership(const QString& message);
    // A clear that could not be written: `message` was recorded as the failure and `clear` goes
    // into the next journal write that succeeds, before that write's own edit.
    void keepUncleared(QString message, JournalEdit clear);
    // The failure text of the clear still waiting for a write; absent when none waits.
    [[nodiscard]] std::optional<QString> unclearedMessage() const;

    // A change the journal records could not be undone: `text` becomes the failure the user sees,
    // until a reading of state.json no longer records that change (`records`), because another
    // process, the recovery agent, put it back, or another failure replaces it.
    void recordUndoFailure(const QString& text, Records records);
    // Publishes state.json as it is now, outside any transaction: another process may have
    // changed it. A failure to undo a change it no longer records is withdrawn, and a kept clear
    // that it carries is settled. A file that cannot be read changes nothing here: the next
    // transaction reports it.
    void reread();

    // Our Low Power Mode was, or may have been, on during this run; once set it stays set.
    [[nodiscard]] bool lowPowerWasOurs() const { return m_lowPowerWasOurs; }
    void noteLowPowerOurs() { m_lowPowerWasOurs = true; }
    [[nodiscard]] const QString& boot() const { return m_boot; }
    [[nodiscard]] QString stateFile() const;

private:
    struct Uncleared {
        QString message;
        JournalEdit clear;
    };
    struct UndoFailure {
        QString message;
        Records records;
    };

    [[nodiscard]] bool settles(const Uncleared& uncleared, const RuntimeState& journal) const;
    // The kept clear is in state.json: its failure is withdrawn unless another has replaced it.
    void settleUncleared();

    const Store& m_store;
    PublishedState& m_published;
    QString m_boot;
    bool m_lowPowerWasOurs = false;
    std::optional<Uncleared> m_uncleared;
    std::optional<UndoFailure> m_undoFailure;
};

} // namespace wyndlark
