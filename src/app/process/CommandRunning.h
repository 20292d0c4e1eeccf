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

// Runs one command that changes the system, holds the recovery lock or must be cancellable, as
// CancellableCommand::run describes. The application's runner is CancellableCommand; tests give
// their own.
class CommandRunning {
public:
    using Result = QCoro::Task<std::expected<ShellResult, CommandError>>;

    virtual ~CommandRunning() = default;

    [[nodiscard]] virtual Result run(QString exe, QStringList args, runtime::Seconds timeout,
                                     StopPolicy stop, std::optional<RecoveryLockHandle> holding,
                                     runtime::CancellationToken cancel) const = 0;
};

} // namespace wyndlark
