/*
 * Checks SessionLiveness::isLive against a fixed now. A session is expected to be live only when
 * it ends after now and its first end, its end less the sum of its extensions in seconds, lies
 * within the longest helper lease of its start; a sum that is no finite number fails too.
 */
#include "app/backstop/SessionLiveness.h"
#include "helperkit/HelperConstants.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace wyndlark {
namespace {

using runtime::Seconds;

TEST(SessionLiveness, OnlyAnEndTheApplicationCouldHaveSetIsLive) {
    const runtime::WallTime now = runtime::wallTime(1800000000);
    const Seconds lease = HelperConstants::maxLease;
    const Seconds day(86400);
    struct Case {
        std::string name;
        runtime::WallTime startedAt;
        runtime::WallTime endsAt;
        std::vector<double> extensions;
        bool live;
    };
    // Two 20-day extensions move the first end of a session started 40 days ago back to an hour
    // after its start, so it passes where the unextended one fails. An extension of -1e12 pushes
    // the first end far past any start's reach. In the last case the first end is 0.75 seconds
    // past the lease yet live, while a whole second past is not.
    const std::vector<Case> cases = {
        {"ends in an hour", now - Seconds(60), now + Seconds(3600), {}, true},
        {"ends now", now - Seconds(3600), now, {}, false},
        {"ended a second ago", now - Seconds(3600), now - Seconds(1), {}, false},
        {"ends in the year 9999", now, runtime::wallTime(253402300799), {}, false},
        {"ends the longest lease from now", now, now + lease, {}, true},
        {"ends a second later", now, now + lease + Seconds(1), {}, false},
        {"started 40 days ago and never extended", now - 40 * day, now + Seconds(3600), {}, false},
        {"started 40 days ago and extended since",
         now - 40 * day,
         now + Seconds(3600),
         {20 * 86400.0, 20 * 86400.0},
         true},
        {"extensions that put its first end out of any start's reach",
         now - Seconds(60),
         now + Seconds(3600),
         {-1e12},
         false},
        {"extended by extensions that add up to no number",
         now - Seconds(60),
         now + Seconds(3600),
         {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
          -std::numeric_limits<double>::infinity()},
         false},
        // The start was read back a fraction of a second earlier than it was.
        {"a first end within the second that whole-second dates lose",
         now - Seconds(60),
         now - Seconds(60) + lease + Seconds(1),
         {0.25},
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SessionLiveness::isLive(Session{c.startedAt, c.endsAt, c.extensions}, now),
                  c.live)
            << c.name;
    }
}

} // namespace
} // namespace wyndlark
