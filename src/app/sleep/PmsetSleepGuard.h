#pragma once

#include "app/process/CommandRunning.h"
#include "app/sleep/SleepGuarding.h"
#include "runtime/Clock.h"

#include <QString>
#include <QStringList>

namespace wyndlark {

// Changes sleep and Low Power Mode with `sudo -n pmset`, which works only where the user installed
// the sudoers rule that lets pmset run without a password, and reads them with pmset directly. A
// privileged change gets a copy of the recovery lock as its standard input, so the lock stays
// held for as long as the child lives, even past its time-out (it is never killed). Every disable
// of sleep is read back after a settle delay. No state between calls.
class PmsetSleepGuard final : public SleepGuarding {
public:
    // `sudo` and `pmset` are system paths ("/usr/bin/sudo"), resolved through the platform root
    // when run; pmset's is also what sudo is asked to run. `timeout` bounds every command;
    // `stopGrace` is how long a stopped privileged change may take to end after SIGTERM before it
    // is reported as still running; `settle` is the delay before the read-back, waited on `clock`.
    // The clock and the command runner are borrowed and must outlive the guard and its tasks.
    PmsetSleepGuard(QString sudo, QString pmset, runtime::Seconds timeout,
                    runtime::Seconds stopGrace, runtime::Seconds settle, runtime::Clock& clock,
                    const CommandRunning& runner);

    [[nodiscard]] Result<void> setSleepDisabled(bool disabled, RecoveryLock::Held held,
                                                runtime::CancellationToken cancel) const override;
    [[nodiscard]] Result<bool> isSleepDisabled(runtime::CancellationToken cancel) const override;
    [[nodiscard]] Result<void> setLowPowerMode(bool on, RecoveryLock::Held held,
                                               runtime::CancellationToken cancel) const override;
    [[nodiscard]] Result<bool> isLowPowerModeOn(runtime::CancellationToken cancel) const override;
    // The lease belongs to the helper daemon: nothing to do here.
    [[nodiscard]] Result<void> holdLease(runtime::WallTime until) const override;
    [[nodiscard]] Result<void> revertOrphanedLease(RecoveryLock::Held held) const override;

    // Waits the settle delay, then requires `pmset -g` to read SleepDisabled 1. The helper-aware
    // guard reads back the daemon's changes with it.
    [[nodiscard]] Result<void> verifyDisabledHolds(runtime::CancellationToken cancel) const;

private:
    // `sudo -n <pmset> <arguments>` holding the transaction's lock; refused unless `held` is
    // bound. Any exit status but 0 fails with its error output.
    [[nodiscard]] Result<void> sudoPmset(QStringList pmsetArguments, RecoveryLock::Held held,
                                         runtime::CancellationToken cancel) const;
    // The output of `pmset -g`.
    [[nodiscard]] Result<QString> pmsetG(runtime::CancellationToken cancel) const;
    // pmset itself, unprivileged, killed if it overruns.
    [[nodiscard]] CommandRunning::Result runPmset(QStringList arguments,
                                                  runtime::CancellationToken cancel) const;

    QString m_sudoPath;
    QString m_pmsetPath;
    runtime::Seconds m_commandTimeout;
    runtime::Seconds m_grace;
    runtime::Seconds m_settleDelay;
    runtime::Clock& m_clock;
    const CommandRunning& m_runner;
};

} // namespace wyndlark
