/*
 * Checks the wait LeaseWatchdog::nextWait picks for the time left until a deadline, with a 30 s
 * tick.
 */
#include "helper/LeaseWatchdog.h"

#include <gtest/gtest.h>
#include <limits>
#include <utility>
#include <vector>

namespace wyndlark::helper {

TEST(LeaseWatchdog, WaitsForTheDeadlineWithinOneTickAndNeverUnder50ms) {
    // 0.01 rises to the 0.05 floor, 100 is capped at 30, and zero, negative or NaN wait one full
    // tick.
    const std::vector<std::pair<double, double>> cases = {
        {0.01, 0.05}, {10, 10}, {100, 30},
        {0, 30},      {-5, 30}, {std::numeric_limits<double>::quiet_NaN(), 30}};
    for (const auto& [untilDue, expected] : cases) {
        EXPECT_DOUBLE_EQ(
            LeaseWatchdog::nextWait(runtime::Seconds(untilDue), runtime::Seconds(30)).count(),
            expected)
            << untilDue;
    }
}

} // namespace wyndlark::helper
