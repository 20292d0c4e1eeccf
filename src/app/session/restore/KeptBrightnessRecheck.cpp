/*
 * Keeps retrying display and keyboard levels whose restore the system refused, and waits on owed
 * clears. Each run is scheduled in a task slot and, when its delay has passed, runs through the
 * transaction runner with exclusive access; the recheck reads the journal with its owed edits,
 * restores kept levels while the lid is known to be open, asks for a re-assert, may end as for a
 * dirty journal when no session runs, and schedules itself again. Runs come at the fast delay for
 * the first attempts, then at the slow delay. restart resets the attempt count and the lid note;
 * cancel drops the run scheduled.
 */
#include "app/session/restore/KeptBrightnessRecheck.h"

#include "app/session/SessionMath.h"
#include "runtime/Log.h"

namespace wyndlark {

KeptBrightnessRecheck::KeptBrightnessRecheck(QObject& guard, runtime::Clock& clock,
                                             PublishedState& published, Journal& journal,
                                             BrightnessRestore& brightness,
                                             TransactionRunner& runner, DisplayDimming& display,
                                             KeyboardBacklighting& keyboard, Clamshell clamshell,
                                             const SessionOptions& options, EndInTransaction end)
    : m_guard(&guard)
    , m_published(published)
    , m_journal(journal)
    , m_brightness(brightness)
    , m_runner(runner)
    , m_display(display)
    , m_keyboard(keyboard)
    , m_clamshell(std::move(clamshell))
    , m_fastDelay(options.keptRecheckDelay)
    , m_fastAttempts(options.keptRecheckAttempts)
    , m_slowDelay(options.keptRecheckSlowDelay)
    , m_end(std::move(end))
    , m_task(guard, clock) {}

void KeptBrightnessRecheck::restart() {
    m_attempt = 0;
    m_sawLidClosed = false;
    schedule(m_fastDelay);
}

void KeptBrightnessRecheck::cancel() {
    m_task.cancel();
}

void KeptBrightnessRecheck::schedule(runtime::Seconds delay) {
    // The slot is this object's and goes with it, so the task may reach it while it runs.
    m_task.schedule(delay,
                    [this, guard = m_guard](runtime::CancellationToken token) -> QCoro::Task<void> {
                        // The guard is gone once the owner is destroyed; a cancelled token means
                        // this run was dropped.
                        if (!guard || token.isCancelled()) {
                            co_return;
                        }
                        auto running = m_runner.exclusive<void>(
                            QStringLiteral("brightness re-check"), std::nullopt,
                            [this, guard, token](RecoveryLock::Held held) -> QCoro::Task<void> {
                                // Dropped while it waited for the transactions before it.
                                if (!guard || token.isCancelled()) {
                                    co_return;
                                }
                                auto checking = recheck(std::move(held));
                                co_await checking;
                            });
                        const auto result = co_await running;
                        // A transaction that ran, or a run dropped meanwhile, ends here; only a
                        // refused transaction is scheduled again.
                        if (!guard || result || token.isCancelled()) {
                            co_return;
                        }
                        // An unreadable journal is not read again on a timer: the next transaction
                        // reports it.
                        if (!result.error().as<TransactionRefusal::JournalUnreadable>()) {
                            schedule(m_slowDelay);
                        }
                    });
}

QCoro::Task<void> KeptBrightnessRecheck::recheck(RecoveryLock::Held held) {
    const RuntimeState journal = m_journal.withOwedEdits();
    // A level counts as kept only when it is saved, its restore was refused, and the device
    // reports no refusal now.
    const bool displayKept =
        journal.savedDisplayBrightness && journal.displayRestoreRefused && !m_display.refusal();
    const bool keyboardKept =
        journal.savedKeyboardBrightness && journal.keyboardRestoreRefused && !m_keyboard.refusal();
    // Nothing kept and no clear waiting: no new run is scheduled, so the rechecks stop until
    // restart.
    if (!displayKept && !keyboardKept && m_published.owedEdits().clearsWaiting().isEmpty()) {
        co_return;
    }

    // Only a reading of false counts as open; any other result is treated as the lid not being
    // known to be open.
    const bool lidOpen = m_clamshell() == false;
    if (!lidOpen && (displayKept || keyboardKept)) {
        // The note is logged once per closed spell, because the flag is cleared only when a run
        // gets past this check.
        if (!m_sawLidClosed) {
            m_sawLidClosed = true;
            Log::info(QStringLiteral("brightness re-check: the lid is not known to be open, so "
                                     "the kept value is not read; checked again every ") +
                      SessionMath::formatDelay(m_slowDelay) + QStringLiteral(" until it is"));
        }
        // Zeroed so the fast rechecks start over once the lid is found open.
        m_attempt = 0;
        schedule(m_slowDelay);
        co_return;
    }
    // Only settled clears wait, and they need no reading: they go on with the lid closed.
    m_sawLidClosed = false;

    QStringList waiting;
    QStringList errors;
    std::optional<float> displayLevel;
    std::optional<float> keyboardLevel;
    if (lidOpen && displayKept) {
        displayLevel =
            m_brightness.restoreDisplay(*journal.savedDisplayBrightness, waiting, errors);
    }
    if (keyboardKept) {
        keyboardLevel =
            m_brightness.restoreKeyboard(*journal.savedKeyboardBrightness, waiting, errors);
    }
    waiting << m_published.owedEdits().clearsWaiting();
    if (!errors.isEmpty()) {
        m_published.recordFailure(errors.join(QStringLiteral(". ")));
    }
    // Called even when nothing was written, with absent levels passed on as they are.
    m_brightness.scheduleReassert(displayLevel, keyboardLevel);

    // The device UIDs of the saved audio outputs are what needsRestore tests the journal against.
    QSet<QString> outputs;
    for (const SavedAudioOutput& output : m_published.state().savedAudioOutputs) {
        outputs.insert(output.deviceUID);
    }
    // Only when no session is running; the end is handed the lock this run holds, and the attempt
    // counting below is skipped.
    if (m_end && !m_published.session() && m_journal.needsRestore(outputs)) {
        Log::info(QStringLiteral("brightness re-check: a kept value failed to restore; ending as "
                                 "for a dirty journal"));
        auto ending = m_end(EndReason::backstop, std::move(held));
        co_await ending;
        co_return;
    }

    if (waiting.isEmpty()) {
        co_return;
    }
    // With keptRecheckAttempts at 3: the first two runs that still wait reach counts 1 and 2 and
    // reschedule at the fast delay; the third reaches 3, logs once and moves to the slow delay;
    // later runs pass 3 and reschedule slowly without logging.
    ++m_attempt;
    if (m_attempt < m_fastAttempts) {
        schedule(m_fastDelay);
        co_return;
    }
    if (m_attempt == m_fastAttempts) {
        Log::info(waiting.join(QStringLiteral("; ")) + QStringLiteral("; still so after ") +
                  QString::number(m_attempt) +
                  QStringLiteral(" readings, so it is read again every ") +
                  SessionMath::formatDelay(m_slowDelay) + QStringLiteral(" while it waits"));
    }
    schedule(m_slowDelay);
}

} // namespace wyndlark
