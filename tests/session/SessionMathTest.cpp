/*
 * Table tests for SessionMath's two formatters. formatRemaining truncates to whole minutes and
 * shows at most two units, while formatCountdown rounds up to the next whole second and lays the
 * time out by CountdownShape.
 */
#include "app/session/SessionMath.h"

#include <gtest/gtest.h>
#include <limits>

namespace wyndlark {
namespace {

TEST(SessionMath, RemainingTextTruncatesToWholeMinutes) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Anything under 60 s, including negative and NaN input, prints "<1m". Past a day only days
    // and hours show, so 88200 (1d 30m) prints "1d" and 10d 23h 59m prints "10d 23h".
    const Case cases[] = {
        {0, "<1m"},
        {59, "<1m"},
        {59.9, "<1m"},
        {-5, "<1m"},
        {std::numeric_limits<double>::quiet_NaN(), "<1m"},
        {60, "1m"},
        {119.9, "1m"},
        {3599, "59m"},
        {3600, "1h"},
        {5400, "1h 30m"},
        {86399, "23h 59m"},
        {86400, "1d"},
        {90000, "1d 1h"},
        {88200, "1d"},
        {10 * 86400 + 23 * 3600 + 59 * 60, "10d 23h"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SessionMath::formatRemaining(c.seconds), c.text) << c.seconds;
    }
}

TEST(SessionMath, CountdownRoundsUpInTheShapeItIsGiven) {
    using enum CountdownShape;
    constexpr double dayHourMinuteSecond = 86400 + 3600 + 60 + 1;
    struct Case {
        double seconds;
        CountdownShape shape;
        const char* text;
    };
    // Rounding is upward, so 0.2 gives 00:01 and 59.2 gives 01:00. The minutes shape lets minutes
    // pass 59 (3725 gives 62:05), and the hours shape lets hours pass 23 (90061 gives 25:01:01).
    // The days shape omits days under one day, and 86399.5 rounds up to "1d 0:00:00".
    const Case cases[] = {
        {0, minutes, "00:00"},
        {-3, minutes, "00:00"},
        {0.2, minutes, "00:01"},
        {59.2, minutes, "01:00"},
        {3725, minutes, "62:05"},
        {3725, hours, "1:02:05"},
        {0, hours, "0:00:00"},
        {dayHourMinuteSecond, hours, "25:01:01"},
        {dayHourMinuteSecond, days, "1d 1:01:01"},
        {86400 + 3 * 3600 + 4 * 60 + 5, days, "1d 3:04:05"},
        {3600, days, "1:00:00"},
        {86399.5, days, "1d 0:00:00"},
        {12 * 86400, days, "12d 0:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SessionMath::formatCountdown(c.seconds, c.shape), c.text)
            << c.seconds << " shape " << static_cast<int>(c.shape);
    }
}

} // namespace
} // namespace wyndlark
