#pragma once

#include "app/session/journal/JournalEdit.h"
#include "app/session/journal/UndoneFreeze.h"
#include "app/session/transactions/TransactionRefusal.h"
#include "app/state/Config.h"
#include "app/state/RuntimeState.h"
#include "app/state/StoreError.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

namespace wyndlark {

// What the lid-close actions use of the session: its journal, its transactions and its countdown.
// The service hub implements it over the session manager. Main thread.
class LidSession {
public:
    using Body = std::function<QCoro::Task<void>()>;

    virtual ~LidSession() = default;

    [[nodiscard]] virtual bool isActive() const = 0;
    // Moves on with every end asked for; a close sequence that finds it moved gives up.
    [[nodiscard]] virtual std::uint64_t endTicket() const = 0;
    [[nodiscard]] virtual Config config() const = 0;
    // The journal as last written to state.json.
    [[nodiscard]] virtual RuntimeState publishedJournal() const = 0;
    // The journal the next write starts from: the published one with the edits still owed to it.
    [[nodiscard]] virtual RuntimeState journalView() const = 0;
    // Writes `edit` to the journal; on failure nothing is published and the caller changes nothing.
    [[nodiscard]] virtual std::expected<void, StoreError> journal(const JournalEdit& edit) = 0;
    // Why a display level read now cannot be trusted over the kept one, if it cannot.
    [[nodiscard]] virtual std::optional<QString> keptDisplayReadDoubt() const = 0;
    // A failure the user must see: lastError, one more failure counted, an error line.
    virtual void recordFailure(const QString& text) = 0;
    // Takes the entries of a freeze undone in the system off the journal at its next write.
    virtual void clearUndoneFreeze(const UndoneFreeze& undone) = 0;
    // Runs `body` as the recovery transaction `name`, owing the lid event when a privileged command
    // holds the lock; the refusal when the body did not run.
    [[nodiscard]] virtual QCoro::Task<std::optional<TransactionRefusal>>
    lidTransaction(QString name, Body body) = 0;
    // Undoes everything the journal records for the lid in the "lid open" transaction, owing the
    // lid event when a privileged command holds the lock; reports a refusal itself.
    [[nodiscard]] virtual QCoro::Task<void> undoLidActions() = 0;
    // Freezes the countdown texts and stops the one-second countdown timer.
    virtual void pauseCountdown() = 0;
    // Unfreezes the countdown, refreshes its texts and arms the one-second timer again.
    virtual void resumeCountdown() = 0;
};

} // namespace wyndlark
