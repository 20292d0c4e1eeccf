#pragma once

#include "app/process/CommandStillRunningError.h"
#include "app/process/RecoveryLockHandle.h"
#include "app/process/UnfinishedCommand.h"
#include "app/session/Notifying.h"
#include "app/session/journal/Journal.h"
#include "app/session/model/EndReason.h"
#include "app/session/model/Lifecycle.h"
#include "app/session/model/PendingUndo.h"
#include "app/session/model/PublishedState.h"
#include "app/session/restore/BrightnessRestore.h"
#include "app/state/Store.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace wyndlark {

// A privileged power command that did not stop on SIGTERM and was left running by a transaction.
// It runs as root and holds the recovery lock through its inherited descriptor, so nothing may be
// changed, or claimed undone in the journal, until it has exited and its status says what
// happened. Its record in unfinished-command.json lets this run and later ones say who holds the
// lock. Main thread.
class CommandHold {
public:
    // What runs once the command has exited and the lock is free again: the pending end, or the
    // check of what the command was doing.
    using Settle = std::function<QCoro::Task<void>(std::shared_ptr<UnfinishedCommand>)>;

    CommandHold(QObject& guard, runtime::Clock& clock, const Store& store,
                PublishedState& published, Lifecycle& lifecycle, Journal& journal,
                BrightnessRestore& brightness, Notifying& notifier, Settle settle);

    // The command left running, which may have exited since; null when there is none.
    [[nodiscard]] const std::shared_ptr<UnfinishedCommand>& command() const { return m_command; }
    // The command left running when it has not exited yet; null otherwise.
    [[nodiscard]] std::shared_ptr<UnfinishedCommand> running() const;

    // Called by a transaction body that met the command: records it (unfinished-command.json, the
    // warning, the notification) with what it was undoing and the end owed after it.
    void stopTransaction(const CommandStillRunningError& error, std::optional<EndReason> thenEnd,
                         std::optional<PendingUndo> undoes);
    // Keeps the transaction's lock past its end until `command` exits, then confirms what it
    // undid (status 0 only), frees the lock and settles. Returns at once.
    void holdLock(RecoveryLockHandle handle, std::shared_ptr<UnfinishedCommand> command);

    [[nodiscard]] QString recordFile() const;

private:
    QCoro::Task<void> keepUntilExit(RecoveryLockHandle handle,
                                    std::shared_ptr<UnfinishedCommand> command);
    void confirmUndo(PendingUndo undo, const UnfinishedCommand& command);

    QPointer<QObject> m_guard;
    runtime::Clock& m_clock;
    const Store& m_store;
    PublishedState& m_published;
    Lifecycle& m_lifecycle;
    Journal& m_journal;
    BrightnessRestore& m_brightness;
    Notifying& m_notifier;
    Settle m_settle;
    std::shared_ptr<UnfinishedCommand> m_command;
    std::optional<PendingUndo> m_undo;
};

} // namespace wyndlark
