#pragma once

#include "app/devices/DisplayDimming.h"
#include "app/devices/KeyboardBacklighting.h"
#include "app/process/RecoveryLock.h"
#include "app/session/SessionOptions.h"
#include "app/session/journal/Journal.h"
#include "app/session/model/EndReason.h"
#include "app/session/model/PublishedState.h"
#include "app/session/restore/BrightnessRestore.h"
#include "app/session/transactions/TransactionRunner.h"
#include "runtime/Clock.h"
#include "runtime/TaskSlot.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>

namespace wyndlark {

// Follows the brightness levels kept after a refused restore, and the clears of settled ones that
// still wait for the journal: reads them again every few seconds for a while, then every minute,
// each time in a "brightness re-check" transaction, until nothing waits. A kept level is read
// only while the lid is known to be open. Main thread.
class KeptBrightnessRecheck {
public:
    // Ends the session for a reason from inside the transaction that is running. None: a restore
    // the re-check finds owed without a session is left to the next end or launch.
    using EndInTransaction = std::function<QCoro::Task<void>(EndReason, RecoveryLock::Held)>;

    KeptBrightnessRecheck(QObject& guard, runtime::Clock& clock, PublishedState& published,
                          Journal& journal, BrightnessRestore& brightness,
                          TransactionRunner& runner, DisplayDimming& display,
                          KeyboardBacklighting& keyboard, Clamshell clamshell,
                          const SessionOptions& options, EndInTransaction end);

    // Something waits after an undo: the readings start afresh, the first after the fast delay.
    void restart();
    // Nothing waits any more: drops the re-check, pending or queued.
    void cancel();
    // Runs the re-check after `delay`, replacing the one scheduled.
    void schedule(runtime::Seconds delay);
    // Body of the "brightness re-check" transaction.
    [[nodiscard]] QCoro::Task<void> recheck(RecoveryLock::Held held);

    // Between the fast readings, as messages state it.
    [[nodiscard]] runtime::Seconds fastDelay() const { return m_fastDelay; }
    // Readings taken since the last restart.
    [[nodiscard]] int attempt() const { return m_attempt; }
    // A re-check waits for its delay.
    [[nodiscard]] bool isScheduled() const { return m_task.isPending(); }

private:
    QPointer<QObject> m_guard;
    PublishedState& m_published;
    Journal& m_journal;
    BrightnessRestore& m_brightness;
    TransactionRunner& m_runner;
    DisplayDimming& m_display;
    KeyboardBacklighting& m_keyboard;
    Clamshell m_clamshell;
    runtime::Seconds m_fastDelay;
    int m_fastAttempts;
    runtime::Seconds m_slowDelay;
    EndInTransaction m_end;
    int m_attempt = 0;
    // The lid-not-open line was logged; it is logged again only after the lid was seen open.
    bool m_sawLidClosed = false;
    runtime::TaskSlot m_task;
};

} // namespace wyndlark
