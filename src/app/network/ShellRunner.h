#pragma once

#include "app/process/CommandError.h"
#include "app/process/ShellResult.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>

namespace wyndlark {

// Runs one query of the system (networksetup, security) to its end: the executable by its system
// path, the arguments as a list (no shell), a time-out. Gives the status and output whatever the
// status, or why there is none. The failover's parts take it as a parameter so that tests can
// answer, fail or hold the queries.
using ShellRunner = std::function<QCoro::Task<std::expected<ShellResult, CommandError>>(
    QString exe, QStringList args, runtime::Seconds timeout)>;

// The application's runner: Shell::run on the executable at that system path of the platform,
// with its time-out on `clock`, which must outlive every run.
[[nodiscard]] ShellRunner liveShellRunner(runtime::Clock& clock = runtime::Clock::live());

} // namespace wyndlark
