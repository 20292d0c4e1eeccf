#pragma once

#include "app/process/CommandError.h"
#include "app/process/ShellResult.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

namespace wyndlark {

// Runs ordinary, unprivileged queries of the system (ps, docker, security, networksetup) to
// completion. No shell ever sees the command: the path and the arguments go to the kernel as
// they are. Commands that change the system or hold the recovery lock use CancellableCommand.
class Shell {
public:
    // Runs `exe` with `args` (standard input the null device, environment and working directory
    // this process's own) and gives its status and whole output. At `timeout` after the launch a
    // child still running gets SIGTERM, and SIGKILL 1.0 s later, both timed on `clock`; it is a
    // time-out only when it then dies of a signal. Fails with ShellError or ShellTimeoutError.
    // Main thread only; the child is watched on the event loop, which the wait never blocks.
    [[nodiscard]] static QCoro::Task<std::expected<ShellResult, CommandError>>
    run(QString exe, QStringList args, runtime::Seconds timeout,
        runtime::Clock& clock = runtime::Clock::live());

    // The first candidate that is an executable file, if any.
    [[nodiscard]] static std::optional<QString> locate(const QStringList& candidates);
};

} // namespace wyndlark
