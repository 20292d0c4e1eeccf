#pragma once

#include "app/process/RecoveryLock.h"
#include "app/sleep/SleepGuardFailure.h"
#include "runtime/CancellationToken.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <expected>

namespace wyndlark {

// The one way the session manager changes and reads system sleep and Low Power Mode.
//
// A change is made only inside a recovery transaction: it takes the transaction's `held` marker
// and refuses with status -1, running nothing, when the marker is unbound. Readings need no
// privilege and no transaction. Cancelling `cancel` stops the command that runs (a privileged one
// by SIGTERM only) and ends a wait early. Main thread.
class SleepGuarding {
public:
    template <typename T>
    using Result = QCoro::Task<std::expected<T, SleepGuardFailure>>;

    virtual ~SleepGuarding() = default;

    // Disables system sleep (true) or allows it again (false): pmset -a disablesleep 1|0.
    [[nodiscard]] virtual Result<void>
    setSleepDisabled(bool disabled, RecoveryLock::Held held,
                     runtime::CancellationToken cancel) const = 0;
    // Whether SleepDisabled reads 1; an unreadable answer counts as false.
    [[nodiscard]] virtual Result<bool> isSleepDisabled(runtime::CancellationToken cancel) const = 0;
    // Switches Low Power Mode on battery power on or off: pmset -b lowpowermode 1|0.
    [[nodiscard]] virtual Result<void> setLowPowerMode(bool on, RecoveryLock::Held held,
                                                       runtime::CancellationToken cancel) const = 0;
    [[nodiscard]] virtual Result<bool>
    isLowPowerModeOn(runtime::CancellationToken cancel) const = 0;
    // The deadline until which a change may be held (the helper daemon's lease).
    [[nodiscard]] virtual Result<void> holdLease(runtime::WallTime until) const = 0;
    // Puts back whatever an earlier run left held under a lease.
    [[nodiscard]] virtual Result<void> revertOrphanedLease(RecoveryLock::Held held) const = 0;
};

} // namespace wyndlark
