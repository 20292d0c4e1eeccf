#pragma once

#include "runtime/Clock.h"

namespace wyndlark::helper {

// When the lease service's watchdog wakes next.
struct LeaseWatchdog {
    // Until the deadline, but at most `tick` and at least 50 ms; `tick` once the deadline has
    // passed (a failed revert is retried every tick).
    [[nodiscard]] static runtime::Seconds nextWait(runtime::Seconds untilDue,
                                                   runtime::Seconds tick);
};

} // namespace wyndlark::helper
