#include "app/backstop/SessionLiveness.h"

#include "helperkit/HelperConstants.h"

#include <numeric>

namespace wyndlark {

namespace {

// session.json keeps its dates in whole seconds and its extensions exactly, so the first end
// worked out from the file may lie up to this much further from the start than it really did.
constexpr runtime::Seconds kWholeSecond{1.0};

} // namespace

bool SessionLiveness::isLive(const Session& session, runtime::WallTime now) {
    const runtime::Seconds longest = HelperConstants::maxLease;
    const double extended =
        std::accumulate(session.extensions.begin(), session.extensions.end(), 0.0);
    const runtime::WallTime firstEnd = session.endsAt - runtime::Seconds(extended);
    // Each comparison holds only for numbers: extensions that add up to no number count against
    // the session.
    return now < session.endsAt && session.endsAt - now <= longest &&
           firstEnd - session.startedAt <= longest + kWholeSecond;
}

} // namespace wyndlark
