/*
 * Starts and extends a session, each inside an exclusive transaction from the runner. start()
 * refuses a non-finite duration, a requested quit or a pending end, notes the current end ticket
 * and queues performStart, which keeps comparing that ticket after each await and gives up once it
 * has changed. performStart saves the previous session.json, writes the new one, journals
 * sleepDisabledByUs, arms the backstop, holds the sleep lease and disables sleep, and only then
 * publishes, arms the timers, applies App Nap and starts the services. A failure before sleep is
 * touched rolls back both files; later failures go to performEnd or the command hold. Every await
 * is followed by a check of the QPointer guard, since the owner may be gone.
 */
#include "app/session/lifecycle/SessionStart.h"

#include "app/session/transactions/StillRunning.h"
#include "runtime/Log.h"
#include "runtime/Text.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace wyndlark {

namespace {

// Only ids the recovery agent's script can hand to `defaults` as they are.
bool isRestorableBundleId(const QString& id) {
    // Rejected by name, since it would otherwise pass the character check below.
    if (id == u"NSGlobalDomain") {
        return false;
    }
    const auto asciiAlnum = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    };
    // The id must not be empty; applyAppNapInJournal skips empty ids before calling this.
    if (!asciiAlnum(id.front())) {
        return false;
    }
    // For example "com.example.agent" passes, "-agent" fails on its first character and
    // "com/agent" fails on the slash.
    return std::all_of(id.begin(), id.end(), [&](QChar c) {
        return asciiAlnum(c) || c == u'-' || c == u'.' || c == u'_';
    });
}

} // namespace

SessionStart::SessionStart(QObject& guard, runtime::Clock& clock, const Store& store,
                           PublishedState& published, Lifecycle& lifecycle, Journal& journal,
                           TransactionRunner& runner, CommandHold& hold, CommandSettler& settler,
                           SessionEnd& ending, SessionTimers& timers, SleepGuarding& sleepGuard,
                           BackstopScheduling& backstop, AppNapPreferencing& appNap,
                           Clamshell clamshell, const SessionHooks& hooks)
    : m_guard(&guard)
    , m_clock(clock)
    , m_store(store)
    , m_published(published)
    , m_lifecycle(lifecycle)
    , m_journal(journal)
    , m_runner(runner)
    , m_hold(hold)
    , m_settler(settler)
    , m_ending(ending)
    , m_timers(timers)
    , m_sleepGuard(sleepGuard)
    , m_backstop(backstop)
    , m_appNap(appNap)
    , m_clamshell(std::move(clamshell))
    , m_hooks(hooks) {}

// With a configured maximum of 30 the longest is 60; with 7200 it is 7200.
double SessionStart::longest() const {
    return std::max(m_published.config().maxDuration, kShortest);
}

QCoro::Task<void> SessionStart::start(double duration) {
    // Copied to a local so that, after the owner is destroyed, later checks read null instead of
    // touching a dead object.
    const QPointer<QObject> guard = m_guard;
    // A NaN or infinite length would reach session.json as a date that reads back as nothing.
    if (!std::isfinite(duration)) {
        Log::error(QStringLiteral("start refused, nothing changed: the requested duration is not "
                                  "a finite number of seconds"));
        co_return;
    }
    if (m_lifecycle.quitRequested) {
        Log::info(QStringLiteral("start ignored: quit requested"));
        co_return;
    }
    if (refusedForPendingEnd()) {
        co_return;
    }
    // Noted before queueing, so performStart can tell whether the end ticket changed while this
    // start waited for the lock.
    const std::uint64_t ticket = m_lifecycle.endTicket;
    auto starting = m_runner.exclusive<bool>(
        QStringLiteral("start"), std::nullopt,
        [this, guard, duration, ticket](RecoveryLock::Held held) -> QCoro::Task<bool> {
            // A guard lost before the transaction runs skips the body, yet the transaction still
            // reports true.
            if (guard) {
                auto body = performStart(duration, ticket, std::move(held));
                co_await body;
            }
            co_return true;
        });
    // A refusal has been reported by the transaction itself.
    (void)co_await starting;
    if (!guard) {
        co_return;
    }
    // Runs only after the start's transaction has finished; it returns at once unless a check is
    // owed and a session was published.
    auto settling = settleEarlierCommand();
    co_await settling;
}

QCoro::Task<void> SessionStart::performStart(double duration, std::uint64_t ticket,
                                             RecoveryLock::Held held) {
    const QPointer<QObject> guard = m_guard;
    // A second start while one runs changes nothing.
    if (m_published.session()) {
        Log::info(QStringLiteral("start ignored: session already active"));
        co_return;
    }
    if (m_lifecycle.endTicket != ticket || m_lifecycle.quitRequested) {
        Log::info(QStringLiteral("start abandoned: an end was requested first"));
        co_return;
    }
    // Checked again here: an end queued ahead of this start may have left itself pending only when
    // it ran, after start() looked.
    if (refusedForPendingEnd()) {
        co_return;
    }
    const runtime::WallTime now = m_clock.now();
    // Clamps into [60, longest]: 10 becomes 60, and 1e9 with a maximum of 86400 becomes 86400.
    const double length = std::min(std::max(duration, kShortest), longest());
    Session session;
    session.startedAt = now;
    session.endsAt = now + runtime::Seconds(length);

    // The journal as it stands, owed edits included: a roll-back that wrote back the published
    // journal alone would bring back entries the owed edits had cleared, once the start's own
    // write had taken them.
    const RuntimeState journalBefore = m_journal.withOwedEdits();

    // The previous session is read before anything is written, so a roll-back can write it back or
    // remove the file.
    const QString sessionFile = m_store.location(QString::fromLatin1(Store::sessionFileName));
    auto loaded = m_store.loadSession();
    // An unreadable file refuses the start before any file has changed.
    if (!loaded) {
        m_published.recordFailure(
            QStringLiteral("start refused, nothing changed: session.json could not be read (") +
            loaded.error().description() + QStringLiteral("). Remove it or move it out of ") +
            m_store.paths().appSupport + QStringLiteral(", then start again"));
        co_return;
    }
    const std::optional<Session> previous = *loaded;

    auto written = m_store.write(session, sessionFile);
    if (written) {
        // The kept file marker is dropped only once the new session.json is on disk.
        m_lifecycle.keptSessionFile.reset();
        // Reuses `written` so a failure of either the session write or the journal write reaches
        // the same roll-back below.
        written = m_journal.write([](RuntimeState& journal) { journal.sleepDisabledByUs = true; });
    }
    if (!written) {
        m_published.recordFailure(QStringLiteral("could not write session: ") +
                                  written.error().description());
        rollBackStart(journalBefore, previous);
        co_return;
    }

    // The backstop is armed before sleep is touched, so a failure here can still be rolled back in
    // full.
    auto arming = m_backstop.arm();
    const auto armed = co_await arming;
    if (!guard) {
        co_return;
    }
    if (!armed) {
        rollBackStart(journalBefore, previous);
        m_published.recordFailure(QStringLiteral("could not arm backstop: ") +
                                  armed.error().description());
        co_return;
    }
    // Sleep has not been touched yet, so rolling back the files is enough.
    if (m_lifecycle.endTicket != ticket) {
        rollBackStart(journalBefore, previous);
        Log::info(QStringLiteral("start abandoned before disabling sleep: end requested "
                                 "meanwhile"));
        co_return;
    }

    auto leasing = m_sleepGuard.holdLease(session.endsAt);
    const auto leased = co_await leasing;
    if (!guard) {
        co_return;
    }
    if (!leased) {
        m_published.recordFailure(QStringLiteral("could not set the sleep lease: ") +
                                  leased.error().description());
        // Passes the held lock so the end runs inside this transaction and undoes what the journal
        // now holds, sleepDisabledByUs among it.
        auto ending = m_ending.performEnd(EndReason::startFailed, std::move(held));
        (void)co_await ending;
        co_return;
    }

    auto disabling = m_sleepGuard.setSleepDisabled(true, held, {});
    const auto disabled = co_await disabling;
    if (!guard) {
        co_return;
    }
    if (!disabled) {
        if (const CommandStillRunningError* still = stillRunning(disabled.error())) {
            // The end runs once the command has exited and the lock is free.
            m_hold.stopTransaction(*still, EndReason::startFailed, std::nullopt);
            co_return;
        }
        m_published.recordFailure(QStringLiteral("could not disable sleep: ") +
                                  disabled.error().description());
        auto ending = m_ending.performEnd(EndReason::startFailed, std::move(held));
        (void)co_await ending;
        co_return;
    }
    // Sleep is already disabled, so no roll-back: the journal is left for the end that changed the
    // ticket.
    if (m_lifecycle.endTicket != ticket) {
        Log::info(QStringLiteral("start abandoned after disabling sleep: end requested meanwhile; "
                                 "journal left for it"));
        co_return;
    }

    m_published.setSession(session);
    m_published.setLastError(std::nullopt);
    // Paused only when the clamshell reports true; false or an unknown state leaves the countdown
    // running.
    m_timers.countdownPaused = m_clamshell() == std::optional<bool>(true);
    m_published.setForeignSleepWarning(std::nullopt);
    Log::info(QStringLiteral("session started until ") + text::iso8601(session.endsAt) +
              QStringLiteral(" (") + text::truncated(duration) + QStringLiteral("s requested)"));
    // Comes after setSession because refreshing the countdown reads the published session.
    m_timers.arm(session.endsAt);
    applyAppNapInJournal();
    m_hooks.callStartServices();
}

// Returns true when an end is pending.
bool SessionStart::refusedForPendingEnd() {
    if (!m_lifecycle.pendingEnd) {
        return false;
    }
    m_published.recordFailure(QStringLiteral(
        "start refused: the previous session is still being ended; retrying shortly"));
    return true;
}

void SessionStart::rollBackStart(const RuntimeState& journal,
                                 const std::optional<Session>& session) {
    // A journal failure is recorded but does not stop session.json from being restored.
    if (const auto persisted = m_journal.persist(journal); !persisted) {
        m_published.recordFailure(
            QStringLiteral("could not restore the journal after a failed start: ") +
            persisted.error().description());
    }
    const QString file = m_store.location(QString::fromLatin1(Store::sessionFileName));
    // Writes the earlier session back, or removes the file when there was none before.
    const auto restored = session ? m_store.write(*session, file) : m_store.remove(file);
    if (!restored) {
        m_published.recordFailure(
            QStringLiteral("could not restore session.json after a failed start: ") +
            restored.error().description());
    }
}

QCoro::Task<void> SessionStart::settleEarlierCommand() {
    if (!m_lifecycle.earlierCommandCheckOwed || !m_published.session()) {
        co_return;
    }
    // Cleared before awaiting, so a later call made while this settle runs does not settle again.
    m_lifecycle.earlierCommandCheckOwed = false;
    auto settling = m_settler.settleAfterCommand();
    co_await settling;
}

void SessionStart::applyAppNapInJournal() {
    const Config& config = m_published.config();
    if (!config.disableAppNapForAgents) {
        return;
    }
    // `seen` skips repeated ids, so each agent is read, journaled and written once.
    QSet<QString> seen;
    int disabled = 0;
    int alreadyOff = 0;
    for (const QString& id : config.agentList) {
        if (id.isEmpty() || seen.contains(id)) {
            continue;
        }
        seen.insert(id);
        if (!isRestorableBundleId(id)) {
            Log::error(QStringLiteral("app nap: ") + text::quoted(id) +
                       QStringLiteral(" is not a bundle id the recovery agent can restore; left "
                                      "alone"));
            continue;
        }
        // An id already journaled keeps its first recorded value and is not read again; the write
        // below still applies.
        const auto& overrides = m_published.state().appNapOverrides;
        const bool journaled =
            std::any_of(overrides.begin(), overrides.end(),
                        [&](const AppNapOverride& o) { return o.bundleId == id; });
        if (!journaled) {
            const auto current = m_appNap.readSleepDisabled(id);
            if (!current) {
                Log::error(QStringLiteral("app nap: ") + current.error().description());
                continue;
            }
            // Already off: counted, neither journaled nor written, so the restore leaves it alone.
            if (*current == std::optional<bool>(true)) {
                ++alreadyOff;
                continue;
            }
            // An absent value is journaled as absent, just as it was read.
            const std::optional<bool> previous = *current;
            const auto recorded = m_journal.write([&](RuntimeState& journal) {
                journal.appNapOverrides.push_back(AppNapOverride{id, previous});
            });
            if (!recorded) {
                m_published.recordFailure(QStringLiteral("could not journal the App Nap setting "
                                                         "of ") +
                                          id + QStringLiteral(": ") +
                                          recorded.error().description() +
                                          QStringLiteral("; its preferences are left unchanged"));
                // Stops the whole loop: agents after this one are not touched.
                break;
            }
        }
        // Reached only once the id has a journal entry, so a failed write still leaves it
        // restorable.
        if (const auto written = m_appNap.writeSleepDisabled(true, id); !written) {
            m_published.recordFailure(QStringLiteral("app nap: ") + written.error().description() +
                                      QStringLiteral("; kept in the journal to restore"));
        } else {
            ++disabled;
        }
    }
    if (disabled > 0 || alreadyOff > 0) {
        Log::info(QStringLiteral("app nap disabled for ") + QString::number(disabled) +
                  QStringLiteral(" app(s); ") + QString::number(alreadyOff) +
                  QStringLiteral(" already had it off"));
    }
}

QCoro::Task<void> SessionStart::extend(double by) {
    if (!std::isfinite(by)) {
        Log::error(QStringLiteral("extend refused, nothing changed: the requested extension is "
                                  "not a finite number of seconds"));
        co_return;
    }
    // Without a session nothing is queued and nothing is reported.
    if (!m_published.session()) {
        co_return;
    }
    const QPointer<QObject> guard = m_guard;
    // Noted before queueing, like the start's ticket, so performExtend can tell whether an end
    // came in between.
    const std::uint64_t ticket = m_lifecycle.endTicket;
    auto extending = m_runner.exclusive<bool>(
        QStringLiteral("extend"), std::nullopt,
        [this, guard, by, ticket](RecoveryLock::Held) -> QCoro::Task<bool> {
            if (guard) {
                auto body = performExtend(by, ticket);
                co_await body;
            }
            co_return true;
        });
    (void)co_await extending;
}

QCoro::Task<void> SessionStart::performExtend(double by, std::uint64_t ticket) {
    const QPointer<QObject> guard = m_guard;
    // Checked again inside the transaction, since the session may have ended while this extend
    // waited.
    if (!m_published.session() || m_lifecycle.endTicket != ticket) {
        co_return;
    }
    const Session current = *m_published.session();
    const runtime::WallTime now = m_clock.now();
    const runtime::WallTime cap = now + runtime::Seconds(longest());
    // Example with now 1000, endsAt 1500, by 600 and longest 3600: candidate 2100, cap 4600, new
    // end 2100. With endsAt 900 the base is 1000 and the new end 1600. A negative `by` counts as
    // 0.
    const runtime::WallTime base = now >= current.endsAt ? now : current.endsAt;
    const runtime::WallTime candidate = base + runtime::Seconds(std::max(by, 0.0));
    const runtime::WallTime newEnd = cap < candidate ? cap : candidate;

    Session updated = current;
    // Records the real shift, which can be less than `by` when capped, and negative when the cap
    // falls before the current end.
    updated.extensions.push_back((newEnd - current.endsAt).count());
    updated.endsAt = newEnd;

    auto arming = m_backstop.arm();
    const auto armed = co_await arming;
    if (!guard) {
        co_return;
    }
    if (!armed) {
        m_published.recordFailure(QStringLiteral("could not confirm backstop: ") +
                                  armed.error().description());
        co_return;
    }
    // Comparing the whole session also gives up when the published session changed during the arm.
    if (m_lifecycle.endTicket != ticket || m_published.session() != std::optional(current)) {
        Log::info(QStringLiteral("extend abandoned: end requested meanwhile"));
        co_return;
    }
    // Lease before file: a lease failure leaves session.json and the published session unchanged.
    auto leasing = m_sleepGuard.holdLease(newEnd);
    const auto leased = co_await leasing;
    if (!guard) {
        co_return;
    }
    if (!leased) {
        m_published.recordFailure(QStringLiteral("could not extend the sleep lease: ") +
                                  leased.error().description());
        co_return;
    }
    const auto written =
        m_store.write(updated, m_store.location(QString::fromLatin1(Store::sessionFileName)));
    if (!written) {
        m_published.recordFailure(QStringLiteral("could not write session: ") +
                                  written.error().description());
        co_return;
    }
    // Published only after session.json holds the new end.
    m_published.setSession(updated);
    m_published.setLastError(std::nullopt);
    Log::info(QStringLiteral("session extended by ") + text::truncated(by) +
              QStringLiteral("s until ") + text::iso8601(newEnd));
    // Moves the deadline timer to the new end and refreshes the countdown.
    m_timers.arm(newEnd);
}

} // namespace wyndlark
