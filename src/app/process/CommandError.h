#pragma once

#include "app/process/CommandStillRunningError.h"
#include "app/process/ShellError.h"
#include "app/process/ShellTimeoutError.h"
#include "runtime/OneOf.h"

#include <QString>

namespace wyndlark {

// The caller cancelled the run; a command cancelled before its launch was never started.
struct CommandCancelledError {
    QString exe;
    [[nodiscard]] QString description() const;
    friend bool operator==(const CommandCancelledError&, const CommandCancelledError&) = default;
};

// Why a command gave no result: it could not be launched, it overran its time-out, the caller
// cancelled it, or it outlived its grace under a stop policy that never kills. Both command runners
// fail with it, so a caller that takes a runner as a parameter can be given either.
class CommandError : public runtime::OneOf<ShellError, ShellTimeoutError, CommandCancelledError,
                                           CommandStillRunningError> {
public:
    using Cancelled = CommandCancelledError;
    using OneOf::OneOf;
};

} // namespace wyndlark
