#pragma once

#include "app/process/CommandError.h"
#include "app/sleep/SleepDisableRevertedError.h"
#include "app/sleep/SleepGuardError.h"
#include "runtime/OneOf.h"

namespace wyndlark {

// Why a sleep guard's operation failed: a command that failed or answered unreadably, a disabled
// sleep setting that did not hold, or the command runner's own error (launch failure, time-out,
// cancellation, a privileged command left running), which is passed on unchanged.
class SleepGuardFailure
    : public runtime::OneOf<SleepGuardError, SleepDisableRevertedError, CommandError> {
public:
    using OneOf::OneOf;
};

} // namespace wyndlark
