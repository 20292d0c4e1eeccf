#pragma once

#include "app/process/CommandError.h"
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

// How both command runners run one child. It is launched at once, watched on the main thread,
// and stopped by its stop policy at its time-out or when the run is cancelled; every delay
// (time-out, the second before SIGKILL, the grace) is taken on the given clock. Main thread only.
class CommandRun {
public:
    // When a child stopped at its deadline counts as timed out.
    enum class TimeoutRule {
        // However it then ended.
        anyEnd,
        // Only when it then died of a signal: one that handled SIGTERM and exited finished on its
        // own terms, and its output is the result.
        deathBySignal,
    };

    struct Request {
        QString exe;
        QStringList args;
        runtime::Seconds timeout{0};
        StopPolicy stop = StopPolicy::terminateThenKill();
        TimeoutRule timeoutRule = TimeoutRule::anyEnd;
        // The recovery lock the child must hold for as long as it lives: a copy of its
        // descriptor becomes the child's standard input.
        std::optional<RecoveryLockHandle> holding;
        runtime::CancellationToken cancel;
    };

    CommandRun() = delete;

    // Gives a ShellResult for any exit status, or fails with:
    // - ShellError when it cannot be launched, or when `holding` is given but already released;
    // - Cancelled when the run was cancelled (before the launch: nothing is started), even if
    //   the deadline passed too;
    // - ShellTimeoutError when the deadline passed and the child then ended as `timeoutRule`
    //   says;
    // - CommandStillRunningError when, under terminateOnly, the child still runs once the grace
    //   has passed after SIGTERM. It is left running and still watched: the error's command
    //   learns when it exits. `clock` must outlive the run.
    [[nodiscard]] static QCoro::Task<std::expected<ShellResult, CommandError>>
    run(runtime::Clock& clock, Request request);
};

} // namespace wyndlark
