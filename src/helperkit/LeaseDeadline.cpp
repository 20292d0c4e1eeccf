/*
 * Accepts a lease deadline only if it is finite, strictly later than now, and no more than
 * HelperConstants::maxLease ahead, naming the first rule it breaks.
 */
#include "helperkit/LeaseDeadline.h"

#include "helperkit/HelperConstants.h"

#include <cmath>

namespace wyndlark {

std::expected<runtime::WallTime, DeadlineRejection>
LeaseDeadline::validated(runtime::WallTime deadline, runtime::WallTime now) {
    if (!std::isfinite(runtime::secondsSince1970(deadline))) {
        return std::unexpected(DeadlineRejection{DeadlineRejection::Kind::notFinite});
    }
    // A deadline equal to now counts as passed.
    if (deadline <= now) {
        return std::unexpected(DeadlineRejection{DeadlineRejection::Kind::alreadyPassed});
    }
    if (deadline - now > HelperConstants::maxLease) {
        return std::unexpected(DeadlineRejection{DeadlineRejection::Kind::tooFar});
    }
    return deadline;
}

} // namespace wyndlark
