#pragma once

#include "app/process/ProcessLookup.h"
#include "app/process/SignalProcessControl.h"
#include "app/sleep/HelperCoverageSource.h"
#include "runtime/Clock.h"

#include <QString>
#include <functional>
#include <optional>

namespace wyndlark {

// Whether the lid is closed; absent when it cannot be read. Callable from any thread.
using Clamshell = std::function<std::optional<bool>()>;

// How the session manager reads the machine, and its timings; fixed at construction.
struct SessionOptions {
    Clamshell clamshell = [] { return std::optional<bool>(); };
    // A process's row in the process table, to prove a recorded pid is still its command.
    std::function<ProcessLookup(qint32 pid)> processLookup =
        SignalProcessControl::processTableState;
    // The boot session of the running system.
    QString bootSession;
    // Whether a privileged path to pmset still covers a session; absent: not watched.
    std::optional<HelperCoverageSource> helperCoverage;

    // How long a transaction waits for the recovery lock.
    runtime::Seconds recoveryLockTimeout{10};
    // Before a recovery step that could not finish is retried.
    runtime::Seconds recoveryRetryDelay{30};
    // Before a restored brightness is written once more.
    runtime::Seconds reassertDelay{2};
    // Between the fast re-checks of a kept brightness, how many, and between the slow ones.
    runtime::Seconds keptRecheckDelay{3};
    int keptRecheckAttempts = 20;
    runtime::Seconds keptRecheckSlowDelay{60};
    // The period of the helper coverage watch.
    runtime::Seconds helperCheckInterval{15};
};

} // namespace wyndlark
