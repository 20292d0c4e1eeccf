#include "helperkit/LeaseDeadline.h"

#include "helperkit/HelperConstants.h"

#include <cmath>

namespace wyndlark {

std::expected<runtime::WallTime, DeadlineRejection>
LeaseDeadline::validated(double seconds, runtime::WallTime now) {
    if (!std::isfinite(seconds)) {
        return std::unexpected(DeadlineRejection{DeadlineRejection::Kind::notFinite});
    }
    const runtime::WallTime deadline = runtime::wallTime(seconds);
    if (deadline <= now) {
        return std::unexpected(DeadlineRejection{DeadlineRejection::Kind::alreadyPassed});
    }
    if (deadline - now > runtime::Seconds(HelperConstants::maxLease)) {
        return std::unexpected(DeadlineRejection{DeadlineRejection::Kind::tooFar});
    }
    return deadline;
}

} // namespace wyndlark
