#include "helper/LeaseWatchdog.h"

#include <algorithm>

namespace wyndlark::helper {

// While the deadline is ahead, the wait is clamped between 0.05 s and tick; e.g. with a tick of 30
// s and 0.01 s left, it returns 0.05 s.
runtime::Seconds LeaseWatchdog::nextWait(runtime::Seconds untilDue, runtime::Seconds tick) {
    if (untilDue > runtime::Seconds(0)) {
        return std::min(tick, std::max(untilDue, runtime::Seconds(0.05)));
    }
    return tick;
}

} // namespace wyndlark::helper
