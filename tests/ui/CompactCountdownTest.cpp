/*
 * Table tests of CompactCountdown: text rounds a duration up to whole seconds and then shortens
 * it, and remaining gives the time left until a session's end.
 */
#include "app/ui/island/CompactCountdown.h"

#include <gtest/gtest.h>
#include <vector>

namespace wyndlark::ui {
namespace {

using runtime::Seconds;

TEST(CompactCountdownTest, RoundsUpThenShortensToTheLargestUnits) {
    struct Case {
        double seconds;
        const char* text;
    };
    // The table expects seconds below a minute, whole minutes below an hour, hours with minutes
    // below ten hours (minutes omitted when zero), and hours alone from ten hours. 0.4 rounds up
    // to 1s, 59.2 rounds up to 60 and shows as 1m. 3599 shows 59m because minutes are not rounded
    // up. 3900 is 1h5, and 36001 is 10h.
    const std::vector<Case> cases = {
        {-5, "0s"},     {0, "0s"},      {0.4, "1s"},    {45, "45s"},
        {59.2, "1m"},   {3599, "59m"},  {3600, "1h"},   {3659, "1h"},
        {3900, "1h5"},  {9000, "2h30"}, {10830, "3h"},  {35999, "9h59"},
        {36000, "10h"}, {36001, "10h"}, {86399, "23h"}, {1e7, "2777h"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompactCountdown::text(Seconds(c.seconds)), QString::fromLatin1(c.text))
            << c.seconds;
    }
}

TEST(CompactCountdownTest, RemainingIsZeroWithoutASessionOrPastItsEnd) {
    const auto now = runtime::wallTime(1800000000.0);
    EXPECT_EQ(CompactCountdown::remaining(std::nullopt, now), Seconds(0));
    EXPECT_EQ(CompactCountdown::remaining(now - Seconds(3), now), Seconds(0));
    // A session end 90.5 seconds ahead gives 90.5 seconds exactly, with no rounding at this stage.
    EXPECT_EQ(CompactCountdown::remaining(now + Seconds(90.5), now), Seconds(90.5));
    EXPECT_EQ(CompactCountdown::text(CompactCountdown::remaining(std::nullopt, now)), "0s");
}

} // namespace
} // namespace wyndlark::ui
