/*
 * Opens and closes each recovery transaction that exclusive() queues. open() refuses while a
 * privileged command from an earlier transaction still runs; otherwise it waits for the recovery
 * lock, deletes the unfinished-command record, reloads the journal and writes what is owed.
 * close() then either releases the lock or passes it to the command hold. Refusals are published,
 * and a busy lock or an unreadable journal is posted to the notifier only when the pid or the
 * error text differs from the last one posted.
 */
#include "app/session/transactions/TransactionRunner.h"

#include "app/state/UnfinishedCommandRecord.h"
#include "runtime/Log.h"
#include "runtime/Text.h"

namespace wyndlark {

namespace {

// Joined between the transaction name and the reason, e.g. "start" plus a reason gives "start
// skipped, nothing changed: <reason>".
const QString kSkipped = QStringLiteral(" skipped, nothing changed: ");

} // namespace

TransactionRunner::TransactionRunner(QObject& guard, runtime::Clock& clock, RecoveryLock lock,
                                     runtime::Seconds lockTimeout, const Store& store,
                                     PublishedState& published, Lifecycle& lifecycle,
                                     Journal& journal, BrightnessRestore& brightness,
                                     CommandHold& hold, Notifying& notifier,
                                     ProcessLookupFunction processLookup)
    : m_guard(&guard)
    , m_clock(clock)
    , m_lock(std::move(lock))
    , m_lockTimeout(lockTimeout)
    , m_store(store)
    , m_published(published)
    , m_lifecycle(lifecycle)
    , m_journal(journal)
    , m_brightness(brightness)
    , m_hold(hold)
    , m_notifier(notifier)
    , m_processLookup(std::move(processLookup)) {}

// Refusal for a transaction whose guard object was destroyed, reported as the LockBusy case, e.g.
// "lid close skipped, nothing changed: the session manager was released".
TransactionRefusal TransactionRunner::released(const QString& name) {
    return TransactionRefusal::LockBusy{name + kSkipped +
                                        QStringLiteral("the session manager was released")};
}

QCoro::Task<TransactionRunner::Opening> TransactionRunner::open(QString name,
                                                                std::optional<Deferred> owes) {
    // Copied before the first suspension so that, once the lock wait resumes, the code can tell
    // whether the guard object was destroyed meanwhile.
    const QPointer<QObject> guard = m_guard;

    // A command that already exited does not refuse: its keeper is about to free the lock, and
    // the wait for the lock below covers the moment until it does.
    if (const std::shared_ptr<UnfinishedCommand> command = m_hold.running()) {
        // Only this refusal records `owes`; the lock and journal refusals below do not.
        if (owes) {
            m_lifecycle.recordOwed(*owes);
        }
        // The warning names the command and its pid so the user can stop it by hand; it is
        // published as the command warning and logged, and the lock is not touched.
        const QString pid = QString::number(command->pid());
        const QString message = name + kSkipped + command->description() +
                                QStringLiteral(" is still running and holds the recovery lock "
                                               "until it exits (sudo kill ") +
                                pid + QStringLiteral(" to stop it by hand)");
        m_published.setCommandWarning(message);
        Log::error(message);
        co_return Opening{std::unexpected(TransactionRefusal::CommandRunning{command->pid()})};
    }

    // Polls for the lock every kLockPollInterval (0.05 s), giving up after m_lockTimeout, with
    // time read from m_clock.
    auto acquiring = m_lock.acquire(m_lockTimeout, kLockPollInterval, m_clock);
    auto acquired = co_await acquiring;
    // If the guard object died during the wait, a lock that was taken anyway is released at once
    // rather than left held.
    if (!guard) {
        if (acquired) {
            acquired->handle().release();
        }
        co_return Opening{std::unexpected(released(name))};
    }
    // A failed take appends recordedLockHolder's clause, which is empty unless the lock was busy
    // and the unfinished-command record names a holder.
    if (!acquired) {
        const QString message =
            name + kSkipped + acquired.error().description() + recordedLockHolder(acquired.error());
        m_published.recordFailure(message);
        co_return Opening{std::unexpected(TransactionRefusal::LockBusy{message})};
    }
    // From here the lock is held, so any refusal later in this method must release it first.
    const RecoveryLock::Held held = *acquired;
    const RecoveryLockHandle& handle = held.handle();

    // Forgetting the announced holder lets the next busy lock post a notification again, even for
    // the same pid.
    m_announcedLockHolder.reset();
    const QString record = m_hold.recordFile();
    // Now that this runner holds the lock, a record naming an earlier holder no longer applies; a
    // failed removal is only logged and does not refuse the transaction.
    if (auto removed = m_store.remove(record); !removed) {
        Log::error(QStringLiteral("could not remove ") + record + QStringLiteral(": ") +
                   removed.error().description());
    }
    // The journal is read afresh for every transaction; when it cannot be read, the lock is
    // released before the refusal is returned.
    if (auto loaded = m_journal.load(); !loaded) {
        const QString message = refuseForUnreadableJournal(name, loaded.error());
        handle.release();
        co_return Opening{std::unexpected(TransactionRefusal::JournalUnreadable{message})};
    }
    // Owed edits are written and the display settled before the body runs.
    m_journal.writeOwed();
    m_brightness.settleDisplayAfterUnreadOff();
    // commandBefore is the hold's command at this moment, so close() can tell whether the body
    // started a new one.
    co_return Opening{Opened{held, m_hold.command()}};
}

void TransactionRunner::close(const Opened& opened) {
    const std::shared_ptr<UnfinishedCommand>& command = m_hold.command();
    // A command that differs from the one seen at open was left running by the body, so the hold
    // keeps the lock until that command exits. No command, or the same one as before, releases the
    // lock here.
    if (command && command != opened.commandBefore) {
        m_hold.holdLock(opened.held.handle(), command);
        return;
    }
    opened.held.handle().release();
}

// Only a busy lock gets a clause; any other failure, or a missing or unreadable record, gives an
// empty string.
QString TransactionRunner::recordedLockHolder(const RecoveryLockError& error) {
    if (error.kind() != RecoveryLockError::Kind::busy) {
        return {};
    }
    const auto read = m_store.read<UnfinishedCommandRecord>(m_hold.recordFile());
    if (!read || !*read) {
        return {};
    }
    const UnfinishedCommandRecord& record = **read;
    const QString pid = QString::number(record.pid);
    const QString prefix = QLatin1Char('`') + record.command +
                           QStringLiteral("`, left running by Wyndlark since ") +
                           text::iso8601(record.since) + QLatin1Char(',');
    const ProcessLookup lookup = m_processLookup(record.pid);
    // With an identity recorded and a readable lookup, the pid is checked against that identity,
    // so a pid reused by another process is not named as the holder.
    if (record.identity && lookup.as<ProcessLookup::Unreadable>() == nullptr) {
        if (lookup.state() != nullptr && lookup.state()->identity == *record.identity) {
            const QString holder =
                prefix + QStringLiteral(" still runs as pid ") + pid +
                QStringLiteral(" and holds it; stop it by hand with sudo kill ") + pid;
            // Posts once per pid until the lock is next taken; the clause itself is returned on
            // every call.
            if (m_announcedLockHolder != record.pid) {
                m_announcedLockHolder = record.pid;
                m_notifier.post(QStringLiteral("Power command still running"),
                                QStringLiteral("The recovery lock is busy: ") + holder +
                                    QStringLiteral(". Wyndlark changes nothing until the lock is "
                                                   "free."));
            }
            return QStringLiteral("; ") + holder;
        }
        // The lookup was readable but the process is gone or has another identity, so the recorded
        // command has exited and no pid is offered to kill.
        return QStringLiteral("; ") + prefix +
               QStringLiteral(" has exited since, so another process holds it");
    }
    // No recorded identity, or a lookup that could not be read: the command is mentioned, but no
    // pid is offered to stop.
    return QStringLiteral("; ") + prefix +
           QStringLiteral(" may still hold it, but Wyndlark cannot confirm that pid ") + pid +
           QStringLiteral(" is still that command, so it names no process to stop");
}

// Records the failure every time, but posts a notification only when the error text differs from
// the last one posted, so a journal that stays broken does not notify on every transaction.
QString TransactionRunner::refuseForUnreadableJournal(const QString& name,
                                                      const StoreError& error) {
    const QString description = error.description();
    const QString detail =
        description + QStringLiteral(". Wyndlark has changed nothing and will not start, extend "
                                     "or end sessions until the file is fixed or moved by hand; it "
                                     "is the only record of what a previous run changed.");
    const QString message = name + QStringLiteral(" refused, nothing changed: ") + detail;
    m_published.recordFailure(message);
    if (m_announcedCorruption != description) {
        m_announcedCorruption = description;
        m_notifier.post(QStringLiteral("Recovery journal unreadable"), detail);
    }
    return message;
}

} // namespace wyndlark
