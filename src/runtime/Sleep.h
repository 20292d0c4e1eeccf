#pragma once

#include "runtime/CancellationToken.h"
#include "runtime/Clock.h"

#include <QCoroTask>

namespace wyndlark::runtime {

// Waits `duration` on `clock`. Returns true when the whole time passed and false when the token
// was cancelled first (already cancelled: at once). Ending early is not an error.
QCoro::Task<bool> sleep(Clock& clock, Seconds duration, CancellationToken token = {});

} // namespace wyndlark::runtime
