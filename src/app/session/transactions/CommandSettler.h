#pragma once

#include "app/process/RecoveryLock.h"
#include "app/process/UnfinishedCommand.h"
#include "app/session/journal/Journal.h"
#include "app/session/model/EndReason.h"
#include "app/session/model/Lifecycle.h"
#include "app/session/model/PublishedState.h"
#include "app/session/restore/BrightnessRestore.h"
#include "app/session/transactions/CommandHold.h"
#include "app/session/transactions/TransactionRunner.h"
#include "app/sleep/SleepGuarding.h"
#include "runtime/Clock.h"
#include "runtime/TaskSlot.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace wyndlark {

// What follows the exit of a privileged command that held the recovery lock: the end owed
// meanwhile is carried out, or else Low Power Mode is checked against the journal ("low power
// check") and the lid or power state is replayed; a check that could not finish is retried after
// 30 s. Main thread.
class CommandSettler {
public:
    // Runs the end of the session for a reason; its outcome is not looked at here.
    using EndEntry = std::function<QCoro::Task<void>(EndReason)>;

    static constexpr runtime::Seconds kRetryDelay{30};

    CommandSettler(QObject& guard, runtime::Clock& clock, PublishedState& published,
                   Lifecycle& lifecycle, Journal& journal, BrightnessRestore& brightness,
                   CommandHold& hold, TransactionRunner& runner, SleepGuarding& sleepGuard,
                   EndEntry end);

    // After `command` exited: retries the pending end (a quit as a user's end), or settles.
    [[nodiscard]] QCoro::Task<void> settle(std::shared_ptr<UnfinishedCommand> command);
    // Runs the "low power check" while a session runs and no end is pending, then replays the
    // deferred lid event or the power state.
    [[nodiscard]] QCoro::Task<void> settleAfterCommand();
    // Body of the "low power check": true when nothing is left to check.
    [[nodiscard]] QCoro::Task<bool> performLowPowerCheck(RecoveryLock::Held held);
    // Runs the settle again after 30 s, replacing a retry already scheduled.
    void scheduleSettleRetry();
    // Drops a scheduled retry.
    void cancelRetry() { m_retry.cancel(); }

private:
    QPointer<QObject> m_guard;
    PublishedState& m_published;
    Lifecycle& m_lifecycle;
    Journal& m_journal;
    BrightnessRestore& m_brightness;
    CommandHold& m_hold;
    TransactionRunner& m_runner;
    SleepGuarding& m_sleepGuard;
    EndEntry m_end;
    runtime::TaskSlot m_retry;
};

} // namespace wyndlark
