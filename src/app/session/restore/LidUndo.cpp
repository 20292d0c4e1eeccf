/*
 * Undoes the lid-close actions from inside a transaction and gathers every outcome into one
 * failure text and one waiting line. undoLidActions runs undoInJournal as the exclusive "lid open"
 * transaction. undoInJournal resumes the journaled processes through resumeFrozen and restores the
 * saved audio. It then restores the brightness from the journal with its owed edits applied.
 * Finally it restarts the brightness re-check when anything still waits and cancels it otherwise.
 * A failure already recorded in this run by a journal clear or by the audio restore is moved to
 * the front of the combined failure text.
 */
#include "app/session/restore/LidUndo.h"

#include "app/session/SessionMath.h"
#include "runtime/Log.h"

#include <QSet>

namespace wyndlark {

namespace {

// Joins pids with a comma and a space, for example {12, 34} gives "12, 34"; every caller here
// passes a non-empty list.
QString pidList(const std::vector<qint32>& pids) {
    QStringList texts;
    for (const qint32 pid : pids) {
        texts << QString::number(pid);
    }
    return texts.join(QStringLiteral(", "));
}

// The wording follows the count: one refusal gives "the level", "value stays" and "it", while two
// refusals (display and keyboard) give the plural forms. The refusal texts are joined with a
// single space.
QString refusedLine(const QStringList& refusals) {
    const bool one = refusals.size() == 1;
    return QStringLiteral("could not restore the brightness saved before the lid closed on this "
                          "macOS build. ") +
           refusals.join(QLatin1Char(' ')) + QStringLiteral(" Set ") +
           (one ? QStringLiteral("the level") : QStringLiteral("the levels")) +
           QStringLiteral(" with the brightness keys or Control Center; the saved ") +
           (one ? QStringLiteral("value stays") : QStringLiteral("values stay")) +
           QStringLiteral(" in the journal for a version that can restore ") +
           (one ? QStringLiteral("it") : QStringLiteral("them"));
}

} // namespace

LidUndo::LidUndo(QObject& guard, PublishedState& published, Journal& journal,
                 TransactionRunner& runner, ProcessSignaling& processControl,
                 DisplayDimming& display, KeyboardBacklighting& keyboard,
                 BrightnessRestore& brightness, AudioRestore& audio, KeptBrightnessRecheck& recheck)
    : m_guard(&guard)
    , m_published(published)
    , m_journal(journal)
    , m_runner(runner)
    , m_processControl(processControl)
    , m_display(display)
    , m_keyboard(keyboard)
    , m_brightness(brightness)
    , m_audio(audio)
    , m_recheck(recheck) {}

QCoro::Task<void> LidUndo::undoLidActions() {
    // A refusal is not the caller's to report: the wrapper has recorded what it needed to.
    auto undoing =
        m_runner.exclusive<void>(QStringLiteral("lid open"), Deferred::lidEvent(),
                                 [this, guard = m_guard](RecoveryLock::Held) -> QCoro::Task<void> {
                                     // The body runs only once the runner grants the lock, which
                                     // can be after the guard object is gone; in that case nothing
                                     // is touched.
                                     if (guard) {
                                         undoInJournal();
                                     }
                                     co_return;
                                 });
    co_await undoing;
}

void LidUndo::resumeFrozen(QStringList& errors) {
    // Works from the published state's list of frozen processes, which is the same list that the
    // journal edit below filters.
    const ResumeReport report = m_processControl.resume(m_published.state().frozenProcesses);
    // Whatever could not be resumed or proven stays journaled for the next restore.
    QSet<qint32> keep;
    // Builds the union of the failed, unverifiable and unobserved pids; resumed and gone pids are
    // not kept. For example, with journaled {10, 11, 12}, where 10 is resumed, 11 is gone and 12
    // failed, only 12 stays in the journal.
    for (const auto* pids : {&report.failed, &report.unverifiable, &report.unobserved}) {
        for (const qint32 pid : *pids) {
            keep.insert(pid);
        }
    }
    (void)m_journal.clearUndone(
        QStringLiteral("frozen processes resumed"), [keep](RuntimeState& journal) {
            std::erase_if(journal.frozenProcesses, [&](const FrozenProcess& process) {
                return !keep.contains(process.pid);
            });
            // dockerFrozen is cleared only when no frozen entry remains, so a partly resumed
            // Docker pause stays recorded.
            if (journal.frozenProcesses.empty()) {
                journal.dockerFrozen = false;
            }
        });
    Log::info(QStringLiteral("resumed %1 frozen pid(s); %2 gone, %3 failed, %4 unverifiable, %5 "
                             "unobserved")
                  .arg(report.resumed.size())
                  .arg(report.gone.size())
                  .arg(report.failed.size())
                  .arg(report.unverifiable.size())
                  .arg(report.unobserved.size()));
    // Each non-empty bucket adds one sentence to errors; gone pids add none, because nothing is
    // left to retry for them.
    if (!report.failed.empty()) {
        errors << QStringLiteral("could not resume pid(s) ") + pidList(report.failed) +
                      QStringLiteral("; kept in the journal to retry");
    }
    if (!report.unobserved.empty()) {
        errors << QStringLiteral("could not read the state of pid(s) ") +
                      pidList(report.unobserved) + QStringLiteral("; kept in the journal to retry");
    }
    if (!report.unverifiable.empty()) {
        errors << QStringLiteral("pid(s) ") + pidList(report.unverifiable) +
                      QStringLiteral(
                          " are stopped but journaled without identity, so Wyndlark cannot prove "
                          "it froze them and will not resume them. Either an older build recorded "
                          "the pid alone, or a freeze stopped the pid and Wyndlark quit, crashed "
                          "or failed to write before the stop was confirmed in the journal. Check "
                          "each one first, for example `ps -o pid,stat,lstart,command -p <pid>`, "
                          "and only if it is a process you expected Wyndlark to freeze run `kill "
                          "-CONT <pid>`; the entry stays in the journal until resumed or gone");
    }
}

void LidUndo::undoInJournal() {
    // Snapshot of the failure count, so the code below can tell whether the clears or the audio
    // restore recorded a failure during this run.
    const int failuresBefore = m_published.failCount();
    QStringList errors;

    // A listed frozen process takes priority; the clear of dockerFrozen alone runs only when the
    // list is empty.
    if (!m_published.state().frozenProcesses.empty()) {
        resumeFrozen(errors);
    } else if (m_published.state().dockerFrozen) {
        // A Docker pause whose processes all left the journal has nothing left to resume.
        (void)m_journal.clearUndone(QStringLiteral("Docker Desktop has no frozen process left"),
                                    [](RuntimeState& journal) { journal.dockerFrozen = false; });
    }

    const RuntimeState& published = m_published.state();
    if (!published.savedAudioOutputs.empty() || published.savedOutputVolume ||
        published.savedMuted) {
        m_audio.restoreInJournal(false);
    }

    // A failure recorded above by a clear or the audio leads this run's own, once.
    std::optional<QString> carried;
    // The earlier failure is carried only when the count changed and the last error is exactly the
    // audio warning or the journal's uncleared message. A carried failure leads the text only when
    // this run also has errors of its own; otherwise it stays as already recorded.
    if (m_published.failCount() != failuresBefore) {
        const std::optional<QString>& last = m_published.lastError();
        if (last && (last == m_audio.warning() || last == m_journal.unclearedMessage())) {
            carried = last;
        }
    }

    // Reads a copy of the journal with the owed edits applied, so the brightness decisions see the
    // levels as they will stand once those edits are written.
    const RuntimeState journal = m_journal.withOwedEdits();
    QStringList waiting;
    QStringList refusals;
    std::optional<float> displayLevel;
    std::optional<float> keyboardLevel;
    if (journal.savedDisplayBrightness || journal.savedKeyboardBrightness) {
        // Wakes the display once before either restore, and only when some level is saved.
        m_display.wake();
    }
    // For each device, a refusal keeps the saved level, marks it with the matching RuntimeState
    // flag and adds to refusals. Otherwise the restore returns the level it set and may add to
    // waiting or errors.
    if (journal.savedDisplayBrightness) {
        if (const auto refusal = m_display.refusal()) {
            refusals << m_brightness.keepRefusedRestore(QStringLiteral("Display brightness"),
                                                        *journal.savedDisplayBrightness, *refusal,
                                                        &RuntimeState::displayRestoreRefused);
        } else {
            displayLevel =
                m_brightness.restoreDisplay(*journal.savedDisplayBrightness, waiting, errors);
        }
    }
    if (journal.savedKeyboardBrightness) {
        if (const auto refusal = m_keyboard.refusal()) {
            refusals << m_brightness.keepRefusedRestore(QStringLiteral("Keyboard backlight"),
                                                        *journal.savedKeyboardBrightness, *refusal,
                                                        &RuntimeState::keyboardRestoreRefused);
        } else {
            keyboardLevel =
                m_brightness.restoreKeyboard(*journal.savedKeyboardBrightness, waiting, errors);
        }
    }
    // Clears still owed to the journal also count as waiting, so the re-check keeps running even
    // when neither restore waits.
    waiting << m_published.owedEdits().clearsWaiting();
    if (!refusals.isEmpty()) {
        errors << refusedLine(refusals);
    }

    if (!errors.isEmpty()) {
        if (carried) {
            errors.prepend(*carried);
        }
        m_published.recordFailure(errors.join(QStringLiteral(". ")));
    }
    // Any waiting item restarts the re-check from its fast delay; with nothing waiting, a re-check
    // already scheduled is dropped.
    if (!waiting.isEmpty()) {
        Log::info(waiting.join(QStringLiteral("; ")) +
                  QStringLiteral("; nothing written or cleared, tried again in ") +
                  SessionMath::formatDelay(m_recheck.fastDelay()));
        m_recheck.restart();
    } else {
        m_recheck.cancel();
    }
    // Scheduled on every run; a device that was refused or had no saved level passes nullopt.
    m_brightness.scheduleReassert(displayLevel, keyboardLevel);
}

} // namespace wyndlark
