/*
 * Decides at launch, and on each retry, what an earlier run left behind. A session on disk that is
 * still valid is resumed; an expired session, or a dirty journal with no session, is ended;
 * otherwise leftover kept brightness or saved output volume is restored without an end. The work
 * runs as an exclusive recovery transaction; when the runner does not run it, a retry is
 * scheduled, and that retry is dropped if a session started or endTicket changed in the meantime.
 * After an end or a restore of leftovers, checkSleep reports a sleep disable that is neither the
 * session's nor journaled as ours.
 */
#include "app/session/lifecycle/LaunchReconcile.h"

#include "app/session/transactions/StillRunning.h"
#include "app/state/UnfinishedCommandRecord.h"
#include "runtime/Log.h"
#include "runtime/Text.h"

namespace wyndlark {

namespace {

// Shown to the user as-is, as the command that turns sleep back on.
const QString kReenableCommand = QStringLiteral("sudo pmset -a disablesleep 0");
const QString kSessionFileTitle = QStringLiteral("Session file unreadable");

// Whether the lid-close actions of an earlier run are still journaled.
bool lidActionsJournaled(const RuntimeState& journal) {
    // A saved brightness counts here only while its restore was not refused; a refused one is a
    // kept brightness, which brightnessKept counts instead.
    return !journal.frozenProcesses.empty() || journal.dockerFrozen ||
           !journal.savedAudioOutputs.empty() || journal.savedOutputVolume.has_value() ||
           journal.savedMuted.has_value() ||
           (journal.savedDisplayBrightness.has_value() && !journal.displayRestoreRefused) ||
           (journal.savedKeyboardBrightness.has_value() && !journal.keyboardRestoreRefused);
}

bool brightnessKept(const RuntimeState& journal) {
    // Exactly the brightness terms left out above: a saved level whose restore was refused.
    return (journal.savedDisplayBrightness.has_value() && journal.displayRestoreRefused) ||
           (journal.savedKeyboardBrightness.has_value() && journal.keyboardRestoreRefused);
}

} // namespace

LaunchReconcile::LaunchReconcile(QObject& guard, runtime::Clock& clock, const Store& store,
                                 PublishedState& published, Lifecycle& lifecycle, Journal& journal,
                                 TransactionRunner& runner, CommandHold& hold, SessionEnd& ending,
                                 SessionStart& starting, SessionTimers& timers, LidUndo& lid,
                                 AudioRestore& audio, BrightnessRestore& brightness,
                                 const SleepGuarding& sleepGuard, BackstopScheduling& backstop,
                                 Notifying& notifier, Clamshell clamshell,
                                 const SessionHooks& hooks, runtime::Seconds retryDelay)
    : m_guard(&guard)
    , m_clock(clock)
    , m_store(store)
    , m_published(published)
    , m_lifecycle(lifecycle)
    , m_journal(journal)
    , m_runner(runner)
    , m_hold(hold)
    , m_ending(ending)
    , m_starting(starting)
    , m_timers(timers)
    , m_lid(lid)
    , m_audio(audio)
    , m_brightness(brightness)
    , m_sleepGuard(sleepGuard)
    , m_backstop(backstop)
    , m_notifier(notifier)
    , m_clamshell(std::move(clamshell))
    , m_hooks(hooks)
    , m_retryDelay(retryDelay)
    , m_retry(guard, clock) {}

QString LaunchReconcile::foreignSleepLine() {
    return QStringLiteral("Sleep is disabled by something other than Wyndlark; to re-enable it: ") +
           kReenableCommand;
}

QCoro::Task<void> LaunchReconcile::reconcile() {
    // A pending lid-close settings notice is posted once and then forgotten, so a later reconcile
    // does not post it again.
    if (m_pendingLidCloseNotice) {
        const LidCloseDefaultsChange notice = *std::exchange(m_pendingLidCloseNotice, std::nullopt);
        m_notifier.post(QStringLiteral("Lid-close settings changed"), notice.notificationBody());
    }
    // Any scheduled retry is cancelled; this attempt replaces it and carries the current
    // endTicket.
    m_retry.cancel();
    auto attempting = attempt(m_lifecycle.endTicket, false);
    co_await attempting;
}

QCoro::Task<void> LaunchReconcile::attempt(std::uint64_t ticket, bool isRetry) {
    // Read outside the lock: a command an earlier run left may hold it still.
    const auto record = m_store.read<UnfinishedCommandRecord>(
        m_store.location(QString::fromLatin1(Store::unfinishedCommandFileName)));
    // The record is read successfully and holds a command, so the earlier command is owed a check;
    // the flag is withdrawn below when the reconcile leaves no session.
    if (record && *record) {
        m_lifecycle.earlierCommandCheckOwed = true;
    }
    const QPointer<QObject> guard = m_guard;
    auto running = m_runner.exclusive<bool>(
        QStringLiteral("reconcile"), std::nullopt,
        [this, guard, ticket, isRetry](RecoveryLock::Held held) -> QCoro::Task<bool> {
            // On a retry the ticket is checked again under the lock. If a session started or
            // endTicket moved since the first attempt, the reconcile is settled without running,
            // and false is returned.
            if (isRetry && !isOwed(ticket)) {
                settle();
                co_return false;
            }
            auto performing = performReconcile(std::move(held));
            co_await performing;
            // Settled only while the owner still exists; otherwise nothing more is touched.
            if (guard) {
                settle();
            }
            co_return true;
        });
    const auto ran = co_await running;
    if (!guard) {
        co_return;
    }
    // No result means the transaction did not run; the same ticket is retried after m_retryDelay.
    if (!ran) {
        scheduleRetry(ticket);
        co_return;
    }
    // False is a dropped retry: nothing ran, so the earlier command is not settled here.
    if (!*ran) {
        co_return;
    }
    // With no session after the reconcile, the owed flag set above is withdrawn before
    // settleEarlierCommand runs.
    if (!m_published.session()) {
        m_lifecycle.earlierCommandCheckOwed = false;
    }
    auto settling = m_starting.settleEarlierCommand();
    co_await settling;
}

bool LaunchReconcile::isOwed(std::uint64_t ticket) {
    // The reconcile is still owed only while there is no session and endTicket still equals the
    // value the first attempt captured; the log treats a changed ticket as an end having been
    // requested.
    if (!m_published.session() && m_lifecycle.endTicket == ticket) {
        return true;
    }
    Log::info(QStringLiteral("launch reconcile dropped: a session was started or an end requested "
                             "since it was refused"));
    return false;
}

void LaunchReconcile::scheduleRetry(std::uint64_t ticket) {
    m_retry.schedule(
        m_retryDelay,
        [this, guard = m_guard, ticket](runtime::CancellationToken token) -> QCoro::Task<void> {
            if (!guard || token.isCancelled()) {
                co_return;
            }
            // m_retry is released before the attempt, which may then schedule a retry of its own
            // if it is refused again.
            m_retry.release();
            if (!isOwed(ticket)) {
                settle();
                co_return;
            }
            Log::info(QStringLiteral("retrying the launch reconcile"));
            auto attempting = attempt(ticket, true);
            co_await attempting;
        });
}

void LaunchReconcile::settle() {
    m_published.setLaunchReconcileOwed(false);
}

QCoro::Task<void> LaunchReconcile::performReconcile(RecoveryLock::Held held) {
    const runtime::WallTime now = m_clock.now();
    // Reset first, so only the move-aside helpers below can set it during this reconcile, when
    // session.json has to stay in place.
    m_lifecycle.keptSessionFile.reset();

    std::optional<Session> loaded;
    // An Unreadable error and any other read error take different move-aside paths with different
    // texts; both leave `loaded` empty, so the journal alone decides what follows.
    if (auto read = m_store.loadSession(); !read) {
        if (const auto* unreadable = read.error().as<StoreError::Unreadable>()) {
            moveAsideUnreadableSession(unreadable->detail);
        } else {
            moveAsideSessionThatCannotBeRead(read.error().description());
        }
    } else {
        loaded = *read;
    }

    // Resumed only when endsAt is still in the future; an endsAt equal to now counts as expired.
    if (loaded && loaded->endsAt > now) {
        auto resuming = resume(*loaded, std::move(held));
        co_await resuming;
        co_return;
    }

    const RuntimeState& journal = m_published.state();
    // The device UIDs of the saved outputs, used by the dirty check below and by restoreLeftovers.
    QSet<QString> audio;
    for (const SavedAudioOutput& output : journal.savedAudioOutputs) {
        audio.insert(output.deviceUID);
    }
    // A session.json left in place may still be resumed by a later launch; its outputs are not
    // left to the separate audio restore then.
    const bool dirty = m_lifecycle.keptSessionFile ? journal.isDirty() : journal.isDirty(audio);

    // An expired session is ended with the timer reason, whatever the journal holds.
    if (loaded) {
        Log::info(QStringLiteral("reconcile: session expired, restoring"));
        auto ending = endThenCheck(EndReason::timer, std::move(held));
        co_await ending;
        co_return;
    }
    // No session but a dirty journal: ended with the backstop reason, so the user is told that a
    // previous session left changes behind.
    if (dirty) {
        Log::info(m_lifecycle.keptSessionFile
                      ? QStringLiteral("reconcile: session.json kept in place, restoring the "
                                       "journal as for an expired session")
                      : QStringLiteral("reconcile: no session but dirty state, restoring"));
        auto ending = endThenCheck(EndReason::backstop, std::move(held));
        co_await ending;
        co_return;
    }
    // The journal is clean apart from saved outputs or kept brightness, which are restored here
    // without an end.
    auto restoring = restoreLeftovers(audio, std::move(held));
    co_await restoring;
}

QCoro::Task<void> LaunchReconcile::resume(Session session, RecoveryLock::Held held) {
    const QPointer<QObject> guard = m_guard;
    // Published first; each failure below either ends it through performEnd or, for a command
    // still running, withdraws it.
    m_published.setSession(session);

    auto arming = m_backstop.arm();
    const auto armed = co_await arming;
    if (!guard) {
        co_return;
    }
    // Without an armed recovery agent the session is not resumed; it is ended with
    // recoveryUnavailable under the same lock.
    if (!armed) {
        m_published.recordFailure(
            QStringLiteral("could not arm recovery agent for the session on disk: ") +
            armed.error().description() + QStringLiteral("; ending it"));
        auto ending = m_ending.performEnd(EndReason::recoveryUnavailable, std::move(held));
        (void)co_await ending;
        co_return;
    }

    // sleepDisabledByUs is journaled before the sleep guard is applied again; if that write fails,
    // the session is ended instead of disabling sleep with no journal entry.
    if (!m_published.state().sleepDisabledByUs) {
        const auto journaled =
            m_journal.write([](RuntimeState& journal) { journal.sleepDisabledByUs = true; });
        if (!journaled) {
            m_published.recordFailure(QStringLiteral("could not journal sleep guard: ") +
                                      journaled.error().description() +
                                      QStringLiteral("; ending session"));
            auto ending = m_ending.performEnd(EndReason::recoveryUnavailable, std::move(held));
            (void)co_await ending;
            co_return;
        }
    }

    auto leasing = m_sleepGuard.holdLease(session.endsAt);
    auto applied = co_await leasing;
    if (!guard) {
        co_return;
    }
    // setSleepDisabled runs only when the lease was taken; a failure of either step reaches the
    // same handling below.
    if (applied) {
        auto disabling = m_sleepGuard.setSleepDisabled(true, held, {});
        applied = co_await disabling;
        if (!guard) {
            co_return;
        }
    }
    if (!applied) {
        // The session is withdrawn and the end is left to m_hold, which carries
        // recoveryUnavailable to the moment the command exits.
        if (const CommandStillRunningError* still = stillRunning(applied.error())) {
            // The lock stays with the command; the end follows its exit.
            m_published.setSession(std::nullopt);
            m_hold.stopTransaction(*still, EndReason::recoveryUnavailable, std::nullopt);
            co_return;
        }
        m_published.recordFailure(QStringLiteral("could not re-apply sleep guard: ") +
                                  applied.error().description() +
                                  QStringLiteral("; ending session"));
        auto ending = m_ending.performEnd(EndReason::recoveryUnavailable, std::move(held));
        (void)co_await ending;
        co_return;
    }

    // A successful resume clears any error shown from an earlier attempt.
    m_published.setLastError(std::nullopt);
    Log::info(QStringLiteral("reconcile: session valid until ") + text::iso8601(session.endsAt));
    const RuntimeState& journal = m_published.state();
    // A display write owed under low power is dropped when the journal no longer says the mode is
    // ours.
    if (!journal.lowPowerSetByUs && journal.displayRestoredUnderLowPower) {
        m_brightness.dropDisplayWrite(QStringLiteral("the mode is not ours"));
    }
    // The lid reads true when closed, false when open and empty when unknown. With the lid open,
    // the lid-close actions are undone in the journal; closed or unknown keeps them, with a log
    // line only when some are journaled.
    const std::optional<bool> lid = m_clamshell();
    if (lid == std::optional(false)) {
        m_lid.undoInJournal();
    } else if (lidActionsJournaled(m_published.state())) {
        Log::info(QStringLiteral("reconcile: lid ") +
                  (lid ? QStringLiteral("closed") : QStringLiteral("unknown")) +
                  QStringLiteral(", keeping lid-close actions"));
    }
    // An unknown lid keeps the actions but lets the countdown run.
    m_timers.countdownPaused = lid == std::optional(true);
    // Armed for the stored endsAt, so time that passed while the app was not running still counts
    // against the session.
    m_timers.arm(session.endsAt);
    m_starting.applyAppNapInJournal();
    m_hooks.callStartServices();
}

QCoro::Task<void> LaunchReconcile::endThenCheck(EndReason reason, RecoveryLock::Held held) {
    const QPointer<QObject> guard = m_guard;
    auto ending = m_ending.performEnd(reason, held);
    const EndOutcome outcome = co_await ending;
    // When a privileged command is still running, the lock stays with that command and the sleep
    // check is skipped.
    if (!guard || outcome.as<EndOutcome::PrivilegedCommandRunning>()) {
        co_return;
    }
    auto checking = checkSleep(std::move(held));
    co_await checking;
}

QCoro::Task<void> LaunchReconcile::restoreLeftovers(const QSet<QString>& audio,
                                                    RecoveryLock::Held held) {
    const RuntimeState& journal = m_published.state();
    const bool kept = brightnessKept(journal);
    // A display write owed under low power cannot be finished with no session, so it is dropped.
    const bool displayOwed = journal.displayRestoredUnderLowPower.has_value();
    if (displayOwed) {
        m_brightness.dropDisplayWrite(QStringLiteral("no session and the mode is not ours"));
    }
    // Kept brightness is retried through the lid undo. If needsRestore still reports work, or a
    // failed kept restore is owed, the journal is ended as dirty with the backstop reason.
    if (kept) {
        Log::info(QStringLiteral("reconcile: no session; trying again the brightness kept after a "
                                 "refused restore"));
        // The lid undo covers the saved outputs too.
        m_lid.undoInJournal();
        if (m_journal.needsRestore(audio)) {
            Log::info(QStringLiteral("reconcile: a kept brightness failed to restore; ending as "
                                     "for a dirty journal"));
            auto ending = endThenCheck(EndReason::backstop, std::move(held));
            co_await ending;
            co_return;
        }
    } else if (audio.isEmpty()) {
        // The log line is skipped when a display write was just dropped, so it does not claim that
        // nothing happened.
        if (!displayOwed) {
            Log::info(QStringLiteral("reconcile: no session, nothing to restore"));
        }
    } else {
        Log::info(QStringLiteral("reconcile: no session; restoring the volume saved for ") +
                  QString::number(audio.size()) + QStringLiteral(" output device(s)"));
        m_audio.restoreInJournal(false);
    }
    auto checking = checkSleep(std::move(held));
    co_await checking;
}

QCoro::Task<void> LaunchReconcile::checkSleep(RecoveryLock::Held held) {
    const QPointer<QObject> guard = m_guard;
    // An orphaned helper lease is reverted only when there is no session; a failure is logged and
    // the sleep check still runs.
    if (!m_published.session()) {
        auto reverting = m_sleepGuard.revertOrphanedLease(held);
        const auto reverted = co_await reverting;
        if (!guard) {
            co_return;
        }
        if (!reverted) {
            Log::error(QStringLiteral("reconcile: could not revert an orphaned helper contract: ") +
                       reverted.error().description());
        }
    }
    auto reading = m_sleepGuard.isSleepDisabled({});
    const auto disabled = co_await reading;
    if (!guard) {
        co_return;
    }
    // A failed read is only logged; no warning is raised or cleared.
    if (!disabled) {
        Log::error(QStringLiteral("reconcile: sleep check failed: ") +
                   disabled.error().description());
        co_return;
    }
    // Sleep is not disabled, so there is nothing to report.
    if (!*disabled) {
        co_return;
    }
    // Read again after the awaits: a session may have started meanwhile.
    if (m_published.session()) {
        Log::info(QStringLiteral("reconcile: a session started meanwhile; leaving SleepDisabled"));
    } else if (m_published.state().sleepDisabledByUs) {
        Log::info(QStringLiteral("reconcile: SleepDisabled is still journaled as ours; the "
                                 "restore is retried from the journal, not repeated here"));
    } else {
        reportForeignSleepDisable();
    }
}

// The file is renamed aside with the current time, and on success the notice names the new path.
void LaunchReconcile::moveAsideUnreadableSession(const QString& detail) {
    const auto moved =
        m_store.moveAsideUnreadable(QString::fromLatin1(Store::sessionFileName), m_clock.now());
    if (moved) {
        Log::error(QStringLiteral("session.json unreadable (") + detail +
                   QStringLiteral("); moved to ") + *moved +
                   QStringLiteral(" and treated as no session"));
        m_notifier.post(kSessionFileTitle, QStringLiteral("session.json is not a valid session "
                                                          "file (") +
                                               detail + QStringLiteral("). It was moved to ") +
                                               *moved +
                                               QStringLiteral("; Wyndlark treats it as no "
                                                              "session."));
        return;
    }
    // The file stays in place; with keptSessionFile set, performReconcile checks dirtiness over
    // the whole journal, saved outputs included.
    m_lifecycle.keptSessionFile = KeptSessionFile::notASession;
    const QString why = moved.error().description();
    m_published.recordFailure(QStringLiteral("session.json unreadable (") + detail +
                              QStringLiteral(") and could not be moved aside: ") + why +
                              QStringLiteral("; left in place and treated as no session"));
    m_notifier.post(kSessionFileTitle,
                    QStringLiteral("session.json is not a valid session file (") + detail +
                        QStringLiteral("). It could not be moved aside (") + why +
                        QStringLiteral(") and was left in place; Wyndlark treats it as no "
                                       "session. Wyndlark retries the rename and will not quit "
                                       "until it is gone. Remove it or move it out of ") +
                        m_store.paths().appSupport + QStringLiteral("."));
}

void LaunchReconcile::moveAsideSessionThatCannotBeRead(const QString& description) {
    // Shared by both outcomes below; the notice says the file was treated as expired because its
    // end time is unknown.
    const QString base = QStringLiteral("session.json could not be read (") + description +
                         QStringLiteral("), so its end time is unknown. Wyndlark treats the "
                                        "session as expired and undoes what its journal "
                                        "recorded.");
    const auto moved =
        m_store.moveAsideUnreadable(QString::fromLatin1(Store::sessionFileName), m_clock.now());
    if (moved) {
        Log::error(QStringLiteral("session.json could not be read (") + description +
                   QStringLiteral("); treated as expired and moved, unopened, to ") + *moved);
        m_notifier.post(kSessionFileTitle, base +
                                               QStringLiteral(" The file was moved, unopened, "
                                                              "to ") +
                                               *moved + QStringLiteral("."));
        return;
    }
    // As for an unreadable file, this makes the dirty check count the saved outputs too.
    m_lifecycle.keptSessionFile = KeptSessionFile::cannotBeRead;
    const QString why = moved.error().description();
    m_published.recordFailure(QStringLiteral("session.json could not be read (") + description +
                              QStringLiteral(") and could not be moved aside: ") + why +
                              QStringLiteral("; treated as expired and left in place"));
    m_notifier.post(kSessionFileTitle,
                    base + QStringLiteral(" The file could not be moved aside (") + why +
                        QStringLiteral(") and was left in place. If it became readable there, a "
                                       "relaunch would resume it, so Wyndlark retries the rename "
                                       "and will not quit until it is gone. Remove it or move it "
                                       "out of ") +
                        m_store.paths().appSupport + QStringLiteral("."));
}

void LaunchReconcile::reportForeignSleepDisable() {
    const QString line = foreignSleepLine();
    // The warning is set on every call; only the first report in this run posts a notification,
    // and later ones are only logged.
    m_published.setForeignSleepWarning(line);
    if (m_announcedForeignSleep) {
        Log::info(QStringLiteral("reconcile: ") + line + QStringLiteral(" (already reported)"));
        return;
    }
    m_announcedForeignSleep = true;
    Log::info(QStringLiteral("reconcile: ") + line);
    m_notifier.post(QStringLiteral("Sleep is disabled by something else"),
                    QStringLiteral("pmset reports SleepDisabled 1, but Wyndlark has no session and "
                                   "did not set it, so it is left alone. To re-enable sleep: ") +
                        kReenableCommand +
                        QStringLiteral(". Ending a Wyndlark session also sets it to 0."));
}

QCoro::Task<void> LaunchReconcile::recheckForeignSleep() {
    // Nothing to do unless a foreign sleep warning is up; a failed read below keeps the warning.
    if (!m_published.foreignSleepWarning()) {
        co_return;
    }
    const QPointer<QObject> guard = m_guard;
    auto reading = m_sleepGuard.isSleepDisabled({});
    const auto disabled = co_await reading;
    if (!guard) {
        co_return;
    }
    if (!disabled) {
        Log::error(QStringLiteral("foreign sleep recheck failed, keeping the warning: ") +
                   disabled.error().description());
        co_return;
    }
    // The warning is checked again after the await, since another path may have cleared it
    // meanwhile.
    if (!*disabled && m_published.foreignSleepWarning()) {
        m_published.setForeignSleepWarning(std::nullopt);
        Log::info(QStringLiteral("SleepDisabled reads 0 again; foreign sleep warning cleared"));
    }
}

void LaunchReconcile::dismissLidCloseNotice() {
    if (!m_published.config().lidCloseDefaultsNotice) {
        return;
    }
    // The config without the notice is published before it is saved, so the notice leaves the
    // views even when the save fails; that failure is only logged.
    Config config = m_published.config();
    config.lidCloseDefaultsNotice.reset();
    m_published.setConfig(config);
    const auto written =
        m_store.write(config, m_store.location(QString::fromLatin1(Store::configFileName)));
    if (!written) {
        Log::error(QStringLiteral("could not save config: ") + written.error().description());
    }
}

} // namespace wyndlark
