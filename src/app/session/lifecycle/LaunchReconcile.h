#pragma once

#include "app/backstop/BackstopScheduling.h"
#include "app/process/RecoveryLock.h"
#include "app/session/Notifying.h"
#include "app/session/SessionOptions.h"
#include "app/session/journal/Journal.h"
#include "app/session/lifecycle/SessionEnd.h"
#include "app/session/lifecycle/SessionHooks.h"
#include "app/session/lifecycle/SessionStart.h"
#include "app/session/lifecycle/SessionTimers.h"
#include "app/session/model/Lifecycle.h"
#include "app/session/model/PublishedState.h"
#include "app/session/restore/AudioRestore.h"
#include "app/session/restore/BrightnessRestore.h"
#include "app/session/restore/LidUndo.h"
#include "app/session/transactions/CommandHold.h"
#include "app/session/transactions/TransactionRunner.h"
#include "app/sleep/SleepGuarding.h"
#include "app/state/LidCloseDefaultsChange.h"
#include "app/state/Store.h"
#include "runtime/Clock.h"
#include "runtime/TaskSlot.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>

namespace wyndlark {

// What the launch does with what an earlier run left on disk: resumes a session still valid
// (backstop, lease, disabled sleep, timers, services), ends one that expired, restores what the
// journal holds without a session, moves a session.json that cannot be used aside, and warns of
// sleep disabled by something else. It runs as the "reconcile" transaction; refused, it is tried
// again every retry delay on the boot-time clock, with no limit, until it runs or a session
// started or an end was asked for meanwhile. Until then it is owed, which the update coordinator
// hears: an update must not install over a session that the reconcile has not resumed yet.
// Main thread.
class LaunchReconcile {
public:
    LaunchReconcile(QObject& guard, runtime::Clock& clock, const Store& store,
                    PublishedState& published, Lifecycle& lifecycle, Journal& journal,
                    TransactionRunner& runner, CommandHold& hold, SessionEnd& ending,
                    SessionStart& starting, SessionTimers& timers, LidUndo& lid,
                    AudioRestore& audio, BrightnessRestore& brightness,
                    const SleepGuarding& sleepGuard, BackstopScheduling& backstop,
                    Notifying& notifier, Clamshell clamshell, const SessionHooks& hooks,
                    runtime::Seconds retryDelay);

    // The warning line while sleep is disabled without a session of ours.
    [[nodiscard]] static QString foreignSleepLine();

    // Once per launch: posts the pending lid-close notice, then reconciles.
    [[nodiscard]] QCoro::Task<void> reconcile();
    // The status item opens its menu: clears the foreign-sleep warning once sleep is back on.
    [[nodiscard]] QCoro::Task<void> recheckForeignSleep();
    // The user dismissed the lid-close notice in the settings: it goes from config.json.
    void dismissLidCloseNotice();

    // Set by the composition root when loading config.json changed the lid-close defaults.
    void setPendingLidCloseNotice(std::optional<LidCloseDefaultsChange> notice) {
        m_pendingLidCloseNotice = std::move(notice);
    }
    [[nodiscard]] const std::optional<LidCloseDefaultsChange>& pendingLidCloseNotice() const {
        return m_pendingLidCloseNotice;
    }
    [[nodiscard]] bool isRetryScheduled() const { return m_retry.current().has_value(); }
    [[nodiscard]] bool announcedForeignSleep() const { return m_announcedForeignSleep; }

private:
    [[nodiscard]] QCoro::Task<void> attempt(std::uint64_t ticket, bool isRetry);
    // No session runs and no end was asked for since `ticket`; otherwise logs the drop.
    [[nodiscard]] bool isOwed(std::uint64_t ticket);
    void scheduleRetry(std::uint64_t ticket);
    // The reconcile no longer waits to run: it ran, or a retry dropped it.
    void settle();
    [[nodiscard]] QCoro::Task<void> performReconcile(RecoveryLock::Held held);
    // Resumes the valid `session` found on disk.
    [[nodiscard]] QCoro::Task<void> resume(Session session, RecoveryLock::Held held);
    // Ends as `reason` and goes on to the sleep check unless a command still holds the lock.
    [[nodiscard]] QCoro::Task<void> endThenCheck(EndReason reason, RecoveryLock::Held held);
    // No session and a clean journal, apart perhaps from saved outputs and a kept brightness.
    [[nodiscard]] QCoro::Task<void> restoreLeftovers(const QSet<QString>& audio,
                                                     RecoveryLock::Held held);
    [[nodiscard]] QCoro::Task<void> checkSleep(RecoveryLock::Held held);
    void moveAsideUnreadableSession(const QString& detail);
    void moveAsideSessionThatCannotBeRead(const QString& description);
    void reportForeignSleepDisable();

    QPointer<QObject> m_guard;
    runtime::Clock& m_clock;
    const Store& m_store;
    PublishedState& m_published;
    Lifecycle& m_lifecycle;
    Journal& m_journal;
    TransactionRunner& m_runner;
    CommandHold& m_hold;
    SessionEnd& m_ending;
    SessionStart& m_starting;
    SessionTimers& m_timers;
    LidUndo& m_lid;
    AudioRestore& m_audio;
    BrightnessRestore& m_brightness;
    const SleepGuarding& m_sleepGuard;
    BackstopScheduling& m_backstop;
    Notifying& m_notifier;
    Clamshell m_clamshell;
    const SessionHooks& m_hooks;
    runtime::Seconds m_retryDelay;
    std::optional<LidCloseDefaultsChange> m_pendingLidCloseNotice;
    bool m_announcedForeignSleep = false;
    runtime::TaskSlot m_retry;
};

} // namespace wyndlark
