#pragma once

#include "app/state/Session.h"
#include "runtime/Clock.h"

namespace wyndlark {

// Whether session.json still keeps the backstop agent away from the journal: only a session that
// may really be running does. Its end must be still to come, and it must be an end the application
// could have set. No start or extension sets an end further ahead than the longest lease the
// helper daemon keeps (HelperConstants::maxLease), so an end further from now than that, or a
// first end (the end before the extensions moved it) further from the start than that, comes from
// a file that must not hold the journal back for good, such as one that ends in the year 9999.
struct SessionLiveness {
    [[nodiscard]] static bool isLive(const Session& session, runtime::WallTime now);
};

} // namespace wyndlark
