/*
 * Keeps the recovery lock held while a privileged command that ignored SIGTERM is still running.
 * stopTransaction stores the command, the undo it was carrying out and any owed end, then writes
 * the record file, publishes the warning and posts a notification. holdLock spawns a task that
 * keeps the lock handle until the command exits. keepUntilExit then confirms the undo when the
 * exit status is 0, removes the record, releases the handle, clears the stored command and calls
 * the settle callback. m_command and m_undo are shared across these steps, so the exit of a
 * command that has since been replaced skips the confirmation and the clearing.
 */
#include "app/session/transactions/CommandHold.h"

#include "app/state/UnfinishedCommandRecord.h"
#include "runtime/Log.h"
#include "runtime/Spawn.h"
#include "runtime/Text.h"

namespace wyndlark {

namespace {

// For example, exe "x" with args ["a", "b"] gives "x a b", and with no args gives "x".
QString commandLine(const UnfinishedCommand& command) {
    QString line = command.exe();
    if (!command.args().isEmpty()) {
        line += QLatin1Char(' ') + command.args().join(QLatin1Char(' '));
    }
    return line;
}

// Maps the undo to the journal edit that drops our ownership: lowPowerOff clears lowPowerSetByUs,
// and sleepRestored clears sleepDisabledByUs.
JournalEdit clearOf(PendingUndo undo) {
    if (undo == PendingUndo::lowPowerOff) {
        return [](RuntimeState& journal) { journal.lowPowerSetByUs = false; };
    }
    return [](RuntimeState& journal) { journal.sleepDisabledByUs = false; };
}

} // namespace

CommandHold::CommandHold(QObject& guard, runtime::Clock& clock, const Store& store,
                         PublishedState& published, Lifecycle& lifecycle, Journal& journal,
                         BrightnessRestore& brightness, Notifying& notifier, Settle settle)
    : m_guard(&guard)
    , m_clock(clock)
    , m_store(store)
    , m_published(published)
    , m_lifecycle(lifecycle)
    , m_journal(journal)
    , m_brightness(brightness)
    , m_notifier(notifier)
    , m_settle(std::move(settle)) {}

QString CommandHold::recordFile() const {
    return m_store.location(QString::fromLatin1(Store::unfinishedCommandFileName));
}

std::shared_ptr<UnfinishedCommand> CommandHold::running() const {
    // A command whose status is already set has exited, so it counts as not running even though
    // m_command still holds it.
    if (m_command && !m_command->status()) {
        return m_command;
    }
    return nullptr;
}

void CommandHold::stopTransaction(const CommandStillRunningError& error,
                                  std::optional<EndReason> thenEnd,
                                  std::optional<PendingUndo> undoes) {
    // Stored first, replacing any earlier command and undo; the exit of an earlier command then no
    // longer matches in keepUntilExit.
    m_command = error.command;
    m_undo = undoes;
    const UnfinishedCommand& command = *error.command;
    const QString pid = QString::number(command.pid());

    const UnfinishedCommandRecord record{command.pid(), commandLine(command), m_clock.now(),
                                         command.identity()};
    // A failed write is only logged; the hold goes on without the record file.
    if (auto written = m_store.write(record, recordFile()); !written) {
        Log::error(QStringLiteral("could not record the command left running in ") + recordFile() +
                   QStringLiteral(": ") + written.error().description());
    }

    const QString warning = error.description() +
                            QStringLiteral("; Wyndlark holds the recovery lock and will not quit "
                                           "until it exits (sudo kill ") +
                            pid + QStringLiteral(" to stop it by hand)");
    // The warning stays published until the exit of this same command clears it.
    m_published.setCommandWarning(warning);
    Log::error(warning);

    m_notifier.post(
        QStringLiteral("Power command still running"),
        command.description() +
            QStringLiteral(" did not stop on SIGTERM and is left running, because killing it "
                           "could leave a root pmset changing power settings outside the "
                           "transaction. Nothing else was changed and the journal keeps its "
                           "entries. Wyndlark holds the recovery lock until it exits and will "
                           "not quit or start a session before then. To stop it by hand: sudo "
                           "kill ") +
            pid + QLatin1Char('.'));

    // An owed end replaces pendingEnd, and the quit request is dropped; the settle later retries
    // the end, running a quit as a user's end.
    if (thenEnd) {
        m_lifecycle.pendingEnd = thenEnd;
        m_lifecycle.quitRequested = false;
    }
}

void CommandHold::holdLock(RecoveryLockHandle handle, std::shared_ptr<UnfinishedCommand> command) {
    const QString pid = QString::number(command->pid());
    Log::error(QStringLiteral("recovery lock kept for ") + command->description() +
               QStringLiteral(" until it exits; Wyndlark cannot start, end or recover until then; "
                              "stop it by hand (sudo kill ") +
               pid + QStringLiteral(") and the end is retried when it exits"));
    // Returns without waiting; the task keeps its own copies of the handle and the command.
    auto started = runtime::spawn([this, guard = m_guard, handle, command]() -> QCoro::Task<void> {
        if (!guard) {
            // Gone before the task began: the command still holds its own copy of the lock.
            handle.release();
            co_return;
        }
        auto keeping = keepUntilExit(handle, command);
        co_await keeping;
    });
}

QCoro::Task<void> CommandHold::keepUntilExit(RecoveryLockHandle handle,
                                             std::shared_ptr<UnfinishedCommand> command) {
    // Copied before the first suspension, so the checks after the exit read a local pointer
    // instead of a member of an object that may be gone.
    const QPointer<QObject> guard = m_guard;
    auto exiting = command->waitUntilExit();
    co_await exiting;

    // From the exit to the release nothing waits, so no transaction can come between them.
    const std::optional<std::int32_t> status = command->status();
    Log::info(command->description() + QStringLiteral(" exited with status ") +
              (status ? QString::number(*status) : QStringLiteral("?")));
    // The exit counts as the same only while the owner lives and m_command still points at this
    // command; otherwise neither the confirmation nor the record removal runs.
    const bool same = guard && m_command == command;
    if (same) {
        // Optional comparison: an unknown status (nullopt) or a non-zero status leaves the journal
        // entries untouched.
        if (status == 0 && m_undo) {
            confirmUndo(*m_undo, *command);
        }
        if (auto removed = m_store.remove(recordFile()); !removed) {
            Log::error(QStringLiteral("could not remove ") + recordFile() + QStringLiteral(": ") +
                       removed.error().description());
        }
    }
    // Released in every case, even when the owner is gone, so the lock never outlives the
    // command's exit.
    handle.release();
    Log::info(QStringLiteral("recovery lock released"));
    if (!guard) {
        co_return;
    }
    if (same) {
        m_command.reset();
        m_undo.reset();
        m_published.setCommandWarning(std::nullopt);
    }
    // The settle runs for every exit while the owner lives, including the exit of a replaced
    // command.
    auto settling = m_settle(command);
    co_await settling;
}

void CommandHold::confirmUndo(PendingUndo undo, const UnfinishedCommand& command) {
    const QString what = command.description();
    // When the journal cannot be read, the failure is recorded and the clear is kept uncleared, so
    // that it is retried.
    if (auto loaded = m_journal.load(); !loaded) {
        const QString error = loaded.error().description();
        const std::optional<float> owedDisplay =
            m_journal.withOwedEdits().displayRestoredUnderLowPower;
        QString text = what +
                       QStringLiteral(" exited 0, but the journal could not be read to clear its "
                                      "entry: ") +
                       error;
        // A low-power-off undo with a display level owed under low power also keeps ownership
        // noted when the published state still claims it. It then owes the lowPowerOff edit and
        // the display write that must follow it.
        if (undo == PendingUndo::lowPowerOff && owedDisplay) {
            if (m_published.state().lowPowerSetByUs) {
                m_journal.noteLowPowerOurs();
            }
            m_journal.owe([](OwedEdits& owed) { owed.lowPowerOff = true; });
            m_brightness.oweDisplayWriteAfterUnreadOff(*owedDisplay);
            text += QStringLiteral("; low power mode is off, and the clear and the display write "
                                   "owed after it (") +
                    text::describe(*owedDisplay) +
                    QStringLiteral(") wait for the journal to read again");
        } else {
            text += QStringLiteral("; it will be retried");
        }
        m_published.recordFailure(text);
        m_journal.keepUncleared(text, clearOf(undo));
        return;
    }
    switch (undo) {
    case PendingUndo::lowPowerOff:
        m_journal.clearLowPowerOwnership(QStringLiteral("low power mode switched off (") + what +
                                         QStringLiteral(" exited 0)"));
        Log::info(QStringLiteral("low power mode off: ") + what + QStringLiteral(" exited 0"));
        // The display settles whatever the clear returned.
        m_brightness.settleDisplayAfterLowPower();
        break;
    case PendingUndo::sleepRestored:
        // The success line is logged only when the clear reports success.
        if (m_journal.clearUndone(QStringLiteral("sleep restored (") + what +
                                      QStringLiteral(" exited 0)"),
                                  clearOf(undo))) {
            Log::info(QStringLiteral("sleep restored: ") + what + QStringLiteral(" exited 0"));
        }
        break;
    }
}

} // namespace wyndlark
