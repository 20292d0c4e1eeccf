#pragma once

#include "runtime/Clock.h"

namespace wyndlark::helper {

// The changes the daemon made for the application and until when it may keep them.
struct Lease {
    bool sleepDisabled = false;
    bool lowPower = false;
    runtime::WallTime deadline;

    [[nodiscard]] bool isEmpty() const { return !sleepDisabled && !lowPower; }

    bool operator==(const Lease&) const = default;
};

} // namespace wyndlark::helper
