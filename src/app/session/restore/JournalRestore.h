#pragma once

#include "app/process/RecoveryLock.h"
#include "app/process/UnfinishedCommand.h"
#include "app/session/journal/Journal.h"
#include "app/session/model/PublishedState.h"
#include "app/session/power/LowPowerSwitch.h"
#include "app/session/restore/AppNapRestore.h"
#include "app/session/restore/BrightnessRestore.h"
#include "app/session/restore/LidUndo.h"
#include "app/session/transactions/CommandHold.h"
#include "app/sleep/SleepGuarding.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <memory>

namespace wyndlark {

// Undoes everything the journal records, in a fixed order: sleep, then Low Power Mode, then the
// lid-close actions, then the App Nap overrides. An ordinary failure is recorded and the rest
// still runs; a switch-back command left running stops it at once, since nothing else may change
// while that command may still be switching. Main thread, inside a transaction.
class JournalRestore {
public:
    JournalRestore(QObject& guard, PublishedState& published, Journal& journal, CommandHold& hold,
                   BrightnessRestore& brightness, LowPowerSwitch& lowPower, LidUndo& lid,
                   AppNapRestore& appNap, const SleepGuarding& sleepGuard);

    // Returns the command a switch-back left running, or null.
    [[nodiscard]] QCoro::Task<std::shared_ptr<UnfinishedCommand>>
    restoreAll(RecoveryLock::Held held);

private:
    // The lid-close actions and the App Nap overrides, which follow whatever Low Power Mode did.
    void undoTheRest();

    QPointer<QObject> m_guard;
    PublishedState& m_published;
    Journal& m_journal;
    CommandHold& m_hold;
    BrightnessRestore& m_brightness;
    LowPowerSwitch& m_lowPower;
    LidUndo& m_lid;
    AppNapRestore& m_appNap;
    const SleepGuarding& m_sleepGuard;
};

} // namespace wyndlark
