#pragma once

#include "app/backstop/BackstopScheduling.h"
#include "app/devices/DisplayDimming.h"
#include "app/process/RecoveryLock.h"
#include "app/session/journal/Journal.h"
#include "app/session/model/Lifecycle.h"
#include "app/session/model/PublishedState.h"
#include "app/session/restore/BrightnessRestore.h"
#include "app/session/transactions/CommandHold.h"
#include "app/session/transactions/TransactionRunner.h"
#include "app/sleep/SleepGuarding.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <cstdint>

namespace wyndlark {

// Low Power Mode switched on and off for the floor rules during a session. The journal claims the
// mode before it is switched on, and the mode is switched off only while the journal claims it: a
// mode someone else switched on is never taken over. A switch-on that an end overtook leaves the
// claim for that end; a failed switch-on is rolled back at once, and if even that fails the claim
// stays and the backstop agent is armed. Main thread.
class LowPowerSwitch {
public:
    LowPowerSwitch(QObject& guard, PublishedState& published, Lifecycle& lifecycle,
                   Journal& journal, BrightnessRestore& brightness, CommandHold& hold,
                   TransactionRunner& runner, const SleepGuarding& sleepGuard,
                   BackstopScheduling& backstop, DisplayDimming& display);

    // Runs the "low power" transaction; true when this call switched the mode as asked and the
    // switch still counts. A refused transaction changes nothing and gives false.
    [[nodiscard]] QCoro::Task<bool> setLowPower(bool on);
    // The body. `ticket` is the end ticket taken when the change was asked for; a switch-on gives
    // up when an end was requested since.
    [[nodiscard]] QCoro::Task<bool> performSetLowPower(bool on, std::uint64_t ticket,
                                                       RecoveryLock::Held held);

    // Before every switch-off of our mode: a claim journaled before the Mac last started is taken
    // over for this boot (the mode is read and logged only).
    [[nodiscard]] QCoro::Task<void> readClaimedBeforeRestart();
    // Before every switch-off of our mode: forgets the display level owed after it when the
    // display has visibly moved since it was restored.
    void dropDisplayWriteIfMoved();

private:
    [[nodiscard]] QCoro::Task<bool> switchOn(std::uint64_t ticket, RecoveryLock::Held held);
    [[nodiscard]] QCoro::Task<bool> switchOff(RecoveryLock::Held held);

    QPointer<QObject> m_guard;
    PublishedState& m_published;
    Lifecycle& m_lifecycle;
    Journal& m_journal;
    BrightnessRestore& m_brightness;
    CommandHold& m_hold;
    TransactionRunner& m_runner;
    const SleepGuarding& m_sleepGuard;
    BackstopScheduling& m_backstop;
    DisplayDimming& m_display;
};

} // namespace wyndlark
