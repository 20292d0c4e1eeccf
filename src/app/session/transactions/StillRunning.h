#pragma once

#include "app/process/CommandStillRunningError.h"
#include "app/sleep/SleepGuardFailure.h"

namespace wyndlark {

// The privileged command a sleep guard left running past its grace, when that is why it failed;
// null for every other failure.
[[nodiscard]] inline const CommandStillRunningError*
stillRunning(const SleepGuardFailure& failure) {
    const CommandError* command = failure.as<CommandError>();
    return command ? command->as<CommandStillRunningError>() : nullptr;
}

} // namespace wyndlark
