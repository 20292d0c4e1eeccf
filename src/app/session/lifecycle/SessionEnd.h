#pragma once

#include "app/backstop/BackstopScheduling.h"
#include "app/process/RecoveryLock.h"
#include "app/session/Notifying.h"
#include "app/session/journal/Journal.h"
#include "app/session/lifecycle/SessionHooks.h"
#include "app/session/lifecycle/SessionTimers.h"
#include "app/session/model/EndOutcome.h"
#include "app/session/model/EndReason.h"
#include "app/session/model/KeptSessionFile.h"
#include "app/session/model/Lifecycle.h"
#include "app/session/model/PublishedState.h"
#include "app/session/restore/EndRetry.h"
#include "app/session/restore/JournalRestore.h"
#include "app/session/transactions/CommandSettler.h"
#include "app/session/transactions/TransactionRunner.h"
#include "app/state/SavedAudioOutput.h"
#include "app/state/Store.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <optional>
#include <vector>

namespace wyndlark {

// The end of a session: forgets it, removes session.json, undoes everything the journal holds and
// decides from what is still journaled, or owed to the journal, whether the end is complete. An
// end that leaves something undone is retried every 30 s unless the backstop agent, armed again,
// sees everything that remains. Main thread.
class SessionEnd {
public:
    SessionEnd(QObject& guard, runtime::Clock& clock, const Store& store, PublishedState& published,
               Lifecycle& lifecycle, Journal& journal, TransactionRunner& runner,
               JournalRestore& restore, EndRetry& endRetry, CommandSettler& settler,
               SessionTimers& timers, BackstopScheduling& backstop, Notifying& notifier,
               const SessionHooks& hooks, runtime::Seconds retryDelay);

    // Ends the session in an "end" transaction, or reports why it could not, and arranges the
    // retry. Asks every start, extension and change queued before it to give up.
    [[nodiscard]] QCoro::Task<EndOutcome> end(EndReason reason);
    // The end's body; also run inside the start's and the launch's own transactions.
    [[nodiscard]] QCoro::Task<EndOutcome> performEnd(EndReason reason, RecoveryLock::Held held);

    // The saved outputs whose restore waits for their device to reconnect, in journal order.
    [[nodiscard]] static std::vector<SavedAudioOutput> outputsWaiting(const PublishedState& state);

private:
    struct OwedFacts {
        std::optional<float> readingOwed;
        bool keptClearOwed = false;
        bool unflagOwed = false;
    };
    [[nodiscard]] OwedFacts owedFacts() const;
    // The report of an end that left something undone; `armed` absent when no arm was tried.
    [[nodiscard]] EndOutcome incompleteReport(EndReason reason, bool needsRestore,
                                              std::optional<bool> armed,
                                              const std::vector<SavedAudioOutput>& waiting);
    // A second attempt to move a kept session.json aside; a text for the user when it failed.
    [[nodiscard]] std::optional<QString> retryMovingAsideKeptSessionFile(KeptSessionFile kind);
    [[nodiscard]] QString retryClause() const;

    QPointer<QObject> m_guard;
    runtime::Clock& m_clock;
    const Store& m_store;
    PublishedState& m_published;
    Lifecycle& m_lifecycle;
    Journal& m_journal;
    TransactionRunner& m_runner;
    JournalRestore& m_restore;
    EndRetry& m_endRetry;
    CommandSettler& m_settler;
    SessionTimers& m_timers;
    BackstopScheduling& m_backstop;
    Notifying& m_notifier;
    const SessionHooks& m_hooks;
    runtime::Seconds m_retryDelay;
};

} // namespace wyndlark
