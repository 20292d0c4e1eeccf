#pragma once

#include "app/process/CommandError.h"
#include "app/process/CommandRunning.h"
#include "app/process/RecoveryLockHandle.h"
#include "app/process/ShellResult.h"
#include "app/process/StopPolicy.h"
#include "runtime/CancellationToken.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

namespace wyndlark {

// Runs the commands that change the system or must hold the recovery lock: like Shell::run, but
// the caller can cancel it, chooses how the child is stopped, and can make the child hold the
// recovery lock for as long as it lives by giving it a copy of the lock's descriptor as its
// standard input. The lock then outlives the caller's own handle until the child exits. A plain
// value; main thread only.
class CancellableCommand final : public CommandRunning {
public:
    // Times every run on the live clock.
    CancellableCommand();
    // Times every run on `clock`, which must outlive the runs and the children they watch.
    explicit CancellableCommand(runtime::Clock& clock);

    // Runs `exe` with `args`. At `timeout`, or when `cancel` is cancelled, the child is stopped
    // by `stop`. Gives a ShellResult for any exit status, or fails with:
    // - ShellError when it cannot be launched, or when `holding` is given but already released;
    // - Cancelled when `cancel` was cancelled (before the launch: nothing is started), even if
    //   the deadline passed too;
    // - ShellTimeoutError when the deadline passed and the child then ended;
    // - CommandStillRunningError when, under terminateOnly, the child still runs once the grace
    //   has passed after SIGTERM. It is left running.
    // The child is watched on the event loop, which the wait never blocks.
    [[nodiscard]] QCoro::Task<std::expected<ShellResult, CommandError>>
    run(QString exe, QStringList args, runtime::Seconds timeout, StopPolicy stop,
        std::optional<RecoveryLockHandle> holding = std::nullopt,
        runtime::CancellationToken cancel = {}) const override;

private:
    runtime::Clock* m_clock;
};

} // namespace wyndlark
