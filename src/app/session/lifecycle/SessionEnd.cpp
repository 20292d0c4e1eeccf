/*
 * Ends a session and reports how far the restore got. end() raises the end ticket, cancels a
 * pending end retry, runs performEnd as the exclusive "end" transaction under the recovery lock,
 * and maps a refusal to an EndOutcome. performEnd clears the published session, deals with
 * session.json, restores the journal, and then chooses between Restored, Incomplete,
 * SessionRetained and PrivilegedCommandRunning. end() reads that outcome to clear
 * Lifecycle::pendingEnd, keep it, or schedule an end retry. owedFacts and incompleteReport turn
 * owed brightness edits into the wording of the notice and into whether the recovery agent counts
 * as armed.
 */
#include "app/session/lifecycle/SessionEnd.h"

#include "app/session/PhoneAlertRules.h"
#include "app/session/lifecycle/EndTexts.h"
#include "runtime/Log.h"
#include "runtime/Text.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>

namespace wyndlark {

namespace {

// Title of every notice posted here when an end leaves journaled changes, owed edits or
// session.json behind.
const QString kIncomplete = QStringLiteral("Restore incomplete");

// Whether the kept brightness entry still waits for the clear or restore owed to it.
bool clearWaits(const std::optional<KeptEdit>& owed, bool refused, std::optional<float> saved) {
    // If there is no owed edit, no refused restore or no saved value, nothing waits.
    if (!owed || !refused || !saved) {
        return false;
    }
    // A Clear or Restored edit waits only while its value still equals the saved one. For example,
    // an owed Clear of 0.4 with 0.4 saved waits, but with 0.6 saved it does not. Any other kind,
    // such as Unflag, returns false.
    if (const auto* clear = owed->as<KeptEdit::Clear>()) {
        return clear->value == *saved;
    }
    if (const auto* restored = owed->as<KeptEdit::Restored>()) {
        return restored->value == *saved;
    }
    return false;
}

// A running command keeps its pid and an unreadable journal gets its own outcome. Any other
// refusal counts as Locked.
EndOutcome outcomeOfRefusal(const TransactionRefusal& refusal) {
    if (const auto* running = refusal.as<TransactionRefusal::CommandRunning>()) {
        return EndOutcome::PrivilegedCommandRunning{running->pid};
    }
    if (refusal.as<TransactionRefusal::JournalUnreadable>()) {
        return EndOutcome::JournalUnreadable{};
    }
    return EndOutcome::Locked{};
}

} // namespace

SessionEnd::SessionEnd(QObject& guard, runtime::Clock& clock, const Store& store,
                       PublishedState& published, Lifecycle& lifecycle, Journal& journal,
                       TransactionRunner& runner, JournalRestore& restore, EndRetry& endRetry,
                       CommandSettler& settler, SessionTimers& timers, BackstopScheduling& backstop,
                       Notifying& notifier, const SessionHooks& hooks, runtime::Seconds retryDelay)
    : m_guard(&guard)
    , m_clock(clock)
    , m_store(store)
    , m_published(published)
    , m_lifecycle(lifecycle)
    , m_journal(journal)
    , m_runner(runner)
    , m_restore(restore)
    , m_endRetry(endRetry)
    , m_settler(settler)
    , m_timers(timers)
    , m_backstop(backstop)
    , m_notifier(notifier)
    , m_hooks(hooks)
    , m_retryDelay(retryDelay) {}

// Keeps the journal's order. Only outputs whose device is currently among the unconnected ones are
// kept; these are left out of needsRestore and named as still muted.
std::vector<SavedAudioOutput> SessionEnd::outputsWaiting(const PublishedState& state) {
    std::vector<SavedAudioOutput> waiting;
    for (const SavedAudioOutput& output : state.state().savedAudioOutputs) {
        if (state.audioDevicesNotConnected().contains(output.deviceUID)) {
            waiting.push_back(output);
        }
    }
    return waiting;
}

// Callers finish the sentence with their condition. With a 30 s delay it reads "Wyndlark retries
// in 30 s; do not quit until it is gone."
QString SessionEnd::retryClause() const {
    return QStringLiteral("Wyndlark retries in ") + text::truncated(m_retryDelay.count()) +
           QStringLiteral(" s; do not quit until ");
}

QCoro::Task<EndOutcome> SessionEnd::end(EndReason reason) {
    const QPointer<QObject> guard = m_guard;
    // Before queueing, so that whatever is queued already sees that an end was asked for.
    m_lifecycle.endTicket += 1;
    const std::uint64_t ticket = m_lifecycle.endTicket;
    // A quit is recorded here and dropped again where the end is left pending: on an unreadable
    // journal, or while a privileged command runs.
    if (reason == EndReason::quit) {
        m_lifecycle.quitRequested = true;
    }
    // This call replaces any end retry still waiting, so only one end is ever scheduled through
    // m_endRetry at a time.
    m_endRetry.cancel();

    auto ending = m_runner.exclusive<EndOutcome>(
        QStringLiteral("end"), Deferred::end(reason),
        [this, guard, reason, ticket](RecoveryLock::Held held) -> QCoro::Task<EndOutcome> {
            // The owner may be gone by the time the lock is granted. Locked is then returned
            // without touching members.
            if (!guard) {
                co_return EndOutcome::Locked{};
            }
            // serveEnd runs here, once the lock is held, and again after the transaction returns.
            // That way the ticket is served whether the body ran or the transaction was refused.
            m_lifecycle.serveEnd(ticket);
            auto body = performEnd(reason, std::move(held));
            co_return co_await body;
        });
    const auto result = co_await ending;
    const EndOutcome outcome = result ? *result : outcomeOfRefusal(result.error());
    // After the owner is destroyed, the outcome is still returned, but no lifecycle or retry state
    // is touched.
    if (!guard) {
        co_return outcome;
    }
    m_lifecycle.serveEnd(ticket);

    // Only the kinds PhoneAlertRules picks for this reason and outcome raise an alert.
    if (const auto kind = PhoneAlertRules::incompleteEndKind(reason, outcome)) {
        m_hooks.callRaiseAlert(*kind);
    }
    // Restored clears the pending end. Incomplete clears it only when the agent is armed, and
    // otherwise retries. SessionRetained and Locked retry, and Locked also posts its own notice.
    // PrivilegedCommandRunning is left as it is here.
    if (outcome.as<EndOutcome::Restored>()) {
        m_lifecycle.pendingEnd.reset();
    } else if (const auto* incomplete = outcome.as<EndOutcome::Incomplete>()) {
        if (incomplete->agentArmed) {
            m_lifecycle.pendingEnd.reset();
        } else {
            m_endRetry.schedule(reason);
        }
    } else if (outcome.as<EndOutcome::SessionRetained>()) {
        m_endRetry.schedule(reason);
    } else if (outcome.as<EndOutcome::Locked>()) {
        m_notifier.post(QStringLiteral("Session not ended"),
                        QStringLiteral("The recovery lock is held by another process, so nothing "
                                       "was changed. The session is still active; Wyndlark "
                                       "retries in ") +
                            text::truncated(m_retryDelay.count()) + QStringLiteral(" s."));
        m_endRetry.schedule(reason);
    } else if (outcome.as<EndOutcome::JournalUnreadable>()) {
        // No retry is scheduled here. The end is only kept pending, with the quit request dropped.
        m_lifecycle.pendingEnd = reason;
        m_lifecycle.quitRequested = false;
    }
    co_return outcome;
}

QCoro::Task<EndOutcome> SessionEnd::performEnd(EndReason reason, RecoveryLock::Held held) {
    const QPointer<QObject> guard = m_guard;
    // Read before the session is cleared below, so that the title can tell whether a session was
    // actually running.
    const bool hadSession = m_published.session().has_value();
    Log::info(QStringLiteral("session end (") + rawValue(reason) + QLatin1Char(')'));

    // The session is torn down before any file or restore work. Even an end that fails later
    // leaves no session, timers or countdown published.
    m_timers.stopTimers();
    m_timers.countdownPaused = false;
    m_published.setSession(std::nullopt);
    m_lifecycle.lidEventDeferred = false;
    m_settler.cancelRetry();
    m_lifecycle.earlierCommandCheckOwed = false;
    m_published.setScheduledDeadline(std::nullopt);
    m_published.setRemainingText(QString());
    m_published.setCountdownText(QString());

    std::optional<QString> note;
    // A kept session.json was not ours to delete, so it is moved aside again instead of removed.
    // Either way, `note` holds why the file is still there.
    if (!m_lifecycle.keptSessionFile) {
        const QString file = m_store.location(QString::fromLatin1(Store::sessionFileName));
        if (const auto removed = m_store.remove(file); !removed) {
            const QString e = removed.error().description();
            note = QStringLiteral("session.json could not be removed (") + e +
                   QStringLiteral("); a relaunch would hold sleep again for it.");
            m_published.recordFailure(QStringLiteral("could not remove session.json: ") + e);
        }
    } else {
        note = retryMovingAsideKeptSessionFile(*m_lifecycle.keptSessionFile);
    }

    // restoreAll takes the lock. It returns the privileged command still running, if any, and in
    // that case the rest of the end waits for it.
    auto restoring = m_restore.restoreAll(std::move(held));
    const std::shared_ptr<UnfinishedCommand> running = co_await restoring;
    if (!guard) {
        co_return EndOutcome::Locked{};
    }
    // Services stop even when a command still runs and the end is deferred.
    m_hooks.callStopServices();
    if (running) {
        // The end is retried once the command exits; it has told the user itself.
        m_lifecycle.pendingEnd = reason;
        m_lifecycle.quitRequested = false;
        co_return EndOutcome::PrivilegedCommandRunning{running->pid()};
    }

    const std::vector<SavedAudioOutput> waiting = outputsWaiting(m_published);
    QSet<QString> waitingIds;
    for (const SavedAudioOutput& output : waiting) {
        waitingIds.insert(output.deviceUID);
    }
    // Outputs waiting for an unconnected device do not count as needing a restore. Only what could
    // be restored now keeps the journal dirty.
    const bool needsRestore = m_journal.needsRestore(waitingIds);
    const OwedFacts owed = owedFacts();

    // The order of the checks decides the outcome. A dirty journal arms the backstop first. A
    // session.json that stays then overrides that with SessionRetained; otherwise an Incomplete
    // report carries the arm result.
    if (needsRestore) {
        auto arming = m_backstop.arm();
        const auto armed = co_await arming;
        if (!guard) {
            co_return EndOutcome::Locked{};
        }
        // A failed arm is only recorded. The end goes on, and incompleteReport sees armed as
        // false.
        if (!armed) {
            m_published.recordFailure(QStringLiteral("recovery agent could not be confirmed: ") +
                                      armed.error().description());
        }
        if (note) {
            m_notifier.post(kIncomplete, *note +
                                             QStringLiteral(" Some changes are also still "
                                                            "journaled. ") +
                                             retryClause() + QStringLiteral("it is gone."));
            m_endRetry.schedule(reason);
            co_return EndOutcome::SessionRetained{};
        }
        co_return incompleteReport(reason, true, armed.has_value(), waiting);
    }
    if (note) {
        m_notifier.post(kIncomplete,
                        *note + QLatin1Char(' ') + retryClause() + QStringLiteral("it is gone."));
        m_endRetry.schedule(reason);
        co_return EndOutcome::SessionRetained{};
    }
    // No arm was tried here (nullopt), so agentArmed comes out false and an end retry follows.
    if (owed.readingOwed || owed.keptClearOwed) {
        co_return incompleteReport(reason, false, std::nullopt, waiting);
    }

    // Reached only when nothing is journaled, owed or kept. Outputs still waiting for their device
    // are named in the body.
    QString body = EndTexts::endBody(reason, !waiting.empty(), m_published.config());
    if (!waiting.empty()) {
        body += QLatin1Char(' ') + EndTexts::stillMutedSentence(waiting);
    }
    m_notifier.post(EndTexts::endTitle(reason, hadSession), body);
    co_return EndOutcome::Restored{};
}

SessionEnd::OwedFacts SessionEnd::owedFacts() const {
    const OwedEdits& owed = m_published.owedEdits();
    const RuntimeState& journal = m_published.state();
    OwedFacts facts;
    // readingOwed is the owed display reading itself, which incompleteReport later describes. It
    // is not merely a flag.
    facts.readingOwed = owed.displayReadLit;
    facts.keptClearOwed =
        clearWaits(owed.display, journal.displayRestoreRefused, journal.savedDisplayBrightness) ||
        clearWaits(owed.keyboard, journal.keyboardRestoreRefused, journal.savedKeyboardBrightness);
    // Unflag edits are counted separately. They block agentArmed but do not add to the notice's
    // list of items.
    const auto unflag = [](const std::optional<KeptEdit>& edit) {
        return edit && edit->as<KeptEdit::Unflag>() != nullptr;
    };
    facts.unflagOwed = unflag(owed.display) || unflag(owed.keyboard);
    return facts;
}

EndOutcome SessionEnd::incompleteReport(EndReason reason, bool needsRestore,
                                        std::optional<bool> armed,
                                        const std::vector<SavedAudioOutput>& waiting) {
    const OwedFacts before = owedFacts();
    // The log about an unflag is skipped when arming was tried and failed.
    const bool armFailed = armed.has_value() && !*armed;
    if (!armFailed && before.unflagOwed) {
        Log::info(QStringLiteral("end: the recovery agent cannot see a failed brightness restore "
                                 "whose flag the journal has not taken; Wyndlark retries it "
                                 "itself"));
    }
    if (before.readingOwed) {
        Log::info(QStringLiteral("end: the journal has not taken that display brightness ") +
                  text::describe(*before.readingOwed) +
                  QStringLiteral(", kept after a refused restore, read above 0; a relaunch "
                                 "without it would write that value over a 0 set since, so "
                                 "Wyndlark keeps it and retries"));
    }
    if (before.keptClearOwed) {
        Log::info(QStringLiteral(
            "end: the journal has not taken the clear of a brightness kept after a refused "
            "restore and settled in this process; a relaunch would read that entry again and "
            "could write its saved value over a 0 set since, so Wyndlark keeps it and retries"));
    }

    const OwedFacts now = owedFacts();
    // The agent counts as armed only when arming succeeded and nothing is owed that it cannot see.
    // For example, armed true with an Unflag still owed gives false, so Wyndlark schedules its own
    // retry.
    const bool agentArmed =
        armed.value_or(false) && !now.unflagOwed && !now.readingOwed && !now.keptClearOwed;

    QString lead;
    // With journaled changes, the lead is the last recorded error. Otherwise it lists what
    // state.json could not record, joined with ", nor ".
    if (needsRestore) {
        lead = m_published.lastError().value_or(QStringLiteral("some changes could not be undone"));
    } else {
        QStringList items;
        if (now.keptClearOwed) {
            items << QStringLiteral("that a brightness kept after a refused restore is settled");
        }
        if (now.readingOwed) {
            items << QStringLiteral("a reading of the display brightness kept after a refused "
                                    "restore");
        }
        lead =
            QStringLiteral("state.json could not record ") + items.join(QStringLiteral(", nor "));
    }

    QString tail;
    if (agentArmed) {
        const RuntimeState& journal = m_published.state();
        QStringList sentences;
        // The agent sentence is added only if the journal is dirty beyond its app-only entries.
        if (journal.isDirtyApartFromAppOnlyEntries()) {
            sentences << QStringLiteral("The recovery agent retries every minute.");
        }
        // Audio counts as journaled if volume or mute is saved, or if any saved output is not
        // waiting. For example, outputs A (waiting) and B (connected) make it true because of B.
        bool audioJournaled = journal.savedOutputVolume.has_value() || journal.savedMuted;
        for (const SavedAudioOutput& output : journal.savedAudioOutputs) {
            const bool isWaiting =
                std::any_of(waiting.begin(), waiting.end(), [&](const SavedAudioOutput& w) {
                    return w.deviceUID == output.deviceUID;
                });
            audioJournaled = audioJournaled || !isWaiting;
        }
        if (audioJournaled) {
            sentences << EndTexts::audioRetrySentence(m_retryDelay);
        }
        // Brightness is checked on the journal with owed edits applied, so a saved value the
        // journal has not dropped yet is still mentioned.
        const RuntimeState truth = m_journal.withOwedEdits();
        if (truth.savedDisplayBrightness || truth.savedKeyboardBrightness) {
            sentences << QStringLiteral(
                "The recovery agent cannot restore display brightness or keyboard backlight. "
                "Wyndlark tries again when a later session ends, and at its next launch.");
        }
        tail = sentences.join(QLatin1Char(' '));
    } else if (now.readingOwed || now.keptClearOwed) {
        tail = retryClause() + QStringLiteral("state.json can be written.");
    } else {
        tail = retryClause() + QStringLiteral("it is restored.");
    }

    m_notifier.post(kIncomplete, lead + QStringLiteral(". ") + tail);
    // With the agent armed, Wyndlark schedules no end retry of its own.
    if (!agentArmed) {
        m_endRetry.schedule(reason);
    }
    return EndOutcome::Incomplete{agentArmed};
}

std::optional<QString> SessionEnd::retryMovingAsideKeptSessionFile(KeptSessionFile kind) {
    const QString what = kind == KeptSessionFile::notASession ? QStringLiteral("is not a session")
                                                              : QStringLiteral("could not be read");
    const QString file = m_store.location(QString::fromLatin1(Store::sessionFileName));
    struct stat info {};
    std::optional<StoreError> failure;
    // lstat does not follow links, so a dangling symlink named session.json counts as present and
    // is moved aside.
    if (::lstat(QFile::encodeName(file).constData(), &info) != 0) {
        // Only a name that is not there is gone; a query that failed for any other reason says
        // nothing about the file, which stays kept.
        if (errno == ENOENT || errno == ENOTDIR) {
            m_lifecycle.keptSessionFile.reset();
            Log::info(QStringLiteral("session.json that ") + what + QStringLiteral(" is gone"));
            return std::nullopt;
        }
        // Any other lstat failure skips the move and is reported like a failed move, with the file
        // still kept.
        failure = StoreError(StoreError::FileSystem{QStringLiteral("examine"), file, errno});
    }
    std::optional<QString> movedTo;
    if (!failure) {
        // The move gets the clock's current time along with the file name.
        auto moved =
            m_store.moveAsideUnreadable(QString::fromLatin1(Store::sessionFileName), m_clock.now());
        if (moved) {
            movedTo = *moved;
        } else {
            failure = std::move(moved).error();
        }
    }

    // The returned note names this folder, so that the user knows where to remove the file from.
    const QString folder = m_store.paths().appSupport;
    // On failure, keptSessionFile stays set, so the next end tries the move again. The returned
    // note makes performEnd report SessionRetained and retry.
    if (failure) {
        const QString e = failure->description();
        if (kind == KeptSessionFile::notASession) {
            m_published.recordFailure(
                QStringLiteral("session.json is not a session and still could not be moved "
                               "aside: ") +
                e + QStringLiteral("; left in place"));
            return QStringLiteral("session.json is not a valid session file and could not be "
                                  "moved aside (") +
                   e +
                   QStringLiteral("). Where it is, every launch and the recovery agent read it "
                                  "again. Remove it or move it out of ") +
                   folder + QLatin1Char('.');
        }
        m_published.recordFailure(
            QStringLiteral("session.json could not be read and still could not be moved aside: ") +
            e);
        return QStringLiteral("session.json could not be read or moved aside (") + e +
               QStringLiteral("). If it became readable where it is, a relaunch would resume it "
                              "and hold sleep again. Remove it or move it out of ") +
               folder + QLatin1Char('.');
    }

    // Once the file is moved, later ends take the plain remove branch.
    m_lifecycle.keptSessionFile.reset();
    if (kind == KeptSessionFile::notASession) {
        Log::info(QStringLiteral("session.json that is not a session moved to ") + *movedTo);
        m_notifier.post(QStringLiteral("Session file unreadable"),
                        QStringLiteral("session.json, which is not a valid session file, was "
                                       "moved to ") +
                            *movedTo + QLatin1Char('.'));
    } else {
        Log::info(QStringLiteral("session.json that could not be read moved, unopened, to ") +
                  *movedTo);
        m_notifier.post(QStringLiteral("Session file unreadable"),
                        QStringLiteral("session.json, which could not be read, was moved, "
                                       "unopened, to ") +
                            *movedTo + QLatin1Char('.'));
    }
    return std::nullopt;
}

} // namespace wyndlark
