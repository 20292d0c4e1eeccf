#pragma once

#include "helperkit/DeadlineRejection.h"
#include "runtime/Clock.h"

#include <expected>

namespace wyndlark {

// The rule by which the daemon accepts a lease deadline.
struct LeaseDeadline {
    // `deadline` as received: finite, later than `now`, and at most maxLease after it (exactly
    // maxLease is accepted).
    [[nodiscard]] static std::expected<runtime::WallTime, DeadlineRejection>
    validated(runtime::WallTime deadline, runtime::WallTime now);
};

} // namespace wyndlark
