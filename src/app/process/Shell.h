#pragma once

#include "app/process/CommandError.h"
#include "app/process/ShellResult.h"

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
    // this process's own) and gives its status and whole output. At `timeout` seconds after the
    // launch a child still running gets SIGTERM, and SIGKILL 1.0 s later; it is a time-out only
    // when it then dies of a signal. Fails with ShellError or ShellTimeoutError. The wait runs on
    // a worker thread; the caller resumes on the main thread.
    [[nodiscard]] static QCoro::Task<std::expected<ShellResult, CommandError>>
    run(QString exe, QStringList args, double timeout);

    // The first candidate that is an executable file, if any.
    [[nodiscard]] static std::optional<QString> locate(const QStringList& candidates);
};

} // namespace wyndlark
