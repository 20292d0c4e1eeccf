#pragma once

#include "app/apps/AppNapPreferencing.h"
#include "app/backstop/BackstopScheduling.h"
#include "app/process/RecoveryLock.h"
#include "app/session/SessionOptions.h"
#include "app/session/journal/Journal.h"
#include "app/session/lifecycle/SessionEnd.h"
#include "app/session/lifecycle/SessionHooks.h"
#include "app/session/lifecycle/SessionTimers.h"
#include "app/session/model/Lifecycle.h"
#include "app/session/model/PublishedState.h"
#include "app/session/transactions/CommandHold.h"
#include "app/session/transactions/CommandSettler.h"
#include "app/session/transactions/TransactionRunner.h"
#include "app/sleep/SleepGuarding.h"
#include "app/state/Store.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <optional>

namespace wyndlark {

// The start of a session and its extension. A start writes session.json before it changes
// anything, journals its intent to disable sleep, arms the backstop agent, holds the lease and
// disables sleep, and only then publishes the session; an end asked for meanwhile makes it give
// up, rolling back what it wrote when sleep was not touched yet, and leaving the journal to that
// end when it was. Main thread.
class SessionStart {
public:
    // The shortest session; the longest is the larger of the configured maximum and this.
    static constexpr double kShortest = 60;

    SessionStart(QObject& guard, runtime::Clock& clock, const Store& store,
                 PublishedState& published, Lifecycle& lifecycle, Journal& journal,
                 TransactionRunner& runner, CommandHold& hold, CommandSettler& settler,
                 SessionEnd& ending, SessionTimers& timers, SleepGuarding& sleepGuard,
                 BackstopScheduling& backstop, AppNapPreferencing& appNap, Clamshell clamshell,
                 const SessionHooks& hooks);

    // Starts a session of `duration` seconds (60 at least, the configured maximum at most).
    [[nodiscard]] QCoro::Task<void> start(double duration);
    // Moves the running session's end `by` seconds later, up to now plus the maximum.
    [[nodiscard]] QCoro::Task<void> extend(double by);
    // Settles the power command an earlier run left, once a session runs.
    [[nodiscard]] QCoro::Task<void> settleEarlierCommand();
    // Turns App Nap off for the configured agents, journaling what each had before.
    void applyAppNapInJournal();

private:
    [[nodiscard]] QCoro::Task<void> performStart(double duration, std::uint64_t ticket,
                                                 RecoveryLock::Held held);
    [[nodiscard]] QCoro::Task<void> performExtend(double by, std::uint64_t ticket);
    // An end that could not finish is pending: records the refusal. Its retry would end a session
    // started meanwhile.
    [[nodiscard]] bool refusedForPendingEnd();
    // Puts state.json and session.json back as they were before a start that gave up.
    void rollBackStart(const RuntimeState& journal, const std::optional<Session>& session);
    [[nodiscard]] double longest() const;

    QPointer<QObject> m_guard;
    runtime::Clock& m_clock;
    const Store& m_store;
    PublishedState& m_published;
    Lifecycle& m_lifecycle;
    Journal& m_journal;
    TransactionRunner& m_runner;
    CommandHold& m_hold;
    CommandSettler& m_settler;
    SessionEnd& m_ending;
    SessionTimers& m_timers;
    SleepGuarding& m_sleepGuard;
    BackstopScheduling& m_backstop;
    AppNapPreferencing& m_appNap;
    Clamshell m_clamshell;
    const SessionHooks& m_hooks;
};

} // namespace wyndlark
