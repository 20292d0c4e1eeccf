#pragma once

#include "app/process/CommandError.h"
#include "app/process/CommandRunning.h"
#include "app/process/RecoveryLockHandle.h"
#include "app/process/ShellResult.h"
#include "app/process/StopPolicy.h"
#include "runtime/CancellationToken.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <optional>

namespace wyndlark {

// Runs the commands that change the system or must hold the recovery lock: like Shell::run, but
// the caller can cancel it, chooses how the child is stopped, and can make the child hold the
// recovery lock for as long as it lives by giving it a copy of the lock's descriptor as its
// standard input. The lock then outlives the caller's own handle until the child exits.
struct CancellableCommand final : CommandRunning {
    // Awaited just before the launch and just before the deadline is armed; for tests that must
    // order events around a run. The application's runners leave both empty.
    std::function<QCoro::Task<void>()> beforeLaunch;
    std::function<QCoro::Task<void>()> beforeDeadline;

    // Runs `exe` with `args`. At `timeout` seconds, or when `cancel` is cancelled, the child is
    // stopped by `stop`. Gives a ShellResult for any exit status, or fails with:
    // - ShellError when it cannot be launched, or when `holding` is given but already released;
    // - Cancelled when `cancel` was cancelled (before the launch: nothing is started), even if
    //   the deadline passed too;
    // - ShellTimeoutError when the deadline passed and the child then ended;
    // - CommandStillRunningError when, under terminateOnly, the child still runs once the grace
    //   has passed after SIGTERM. It is left running.
    // The caller resumes on the main thread; the child is watched on a worker thread.
    [[nodiscard]] QCoro::Task<std::expected<ShellResult, CommandError>>
    run(QString exe, QStringList args, double timeout, StopPolicy stop,
        std::optional<RecoveryLockHandle> holding = std::nullopt,
        runtime::CancellationToken cancel = {}) const override;
};

} // namespace wyndlark
