/*
 * Checks that UnitSpacing::keepTogether replaces a single plain space between a figure and the
 * unit word after it with a no-break space, so the two never wrap apart, and leaves every other
 * character as it was.
 */
#include "app/ui/components/UnitSpacing.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

TEST(UnitSpacingTest, AFigureKeepsItsUnitAndNothingElseChanges) {
    // U+00A0, the no-break space every expected string uses in place of the joining space.
    const QString nbsp(QChar(0x00A0));
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {"If Chrome has not quit after 10 s, nothing is relaunched.",
         "If Chrome has not quit after 10" + nbsp + "s, nothing is relaunched."},
        {"Lid: open · 18.0 W · 80% charging", "Lid: open · 18.0" + nbsp + "W · 80% charging"},
        {"Agent mode: ends after 30 min idle", "Agent mode: ends after 30" + nbsp + "min idle"},
        {"one alert of a kind every 15 minutes", "one alert of a kind every 15" + nbsp + "minutes"},
        {"1 hour, 1 day, 2 days, 80 %",
         "1" + nbsp + "hour, 1" + nbsp + "day, 2" + nbsp + "days, 80" + nbsp + "%"},
        {"within 5 s", "within 5" + nbsp + "s"},
        // Words that only begin like a unit, figures without a unit, and units without a figure.
        {"2 apps frozen, 3 sessions, 4 hosts, 5 do", "2 apps frozen, 3 sessions, 4 hosts, 5 do"},
        {"Version 2 is available", "Version 2 is available"},
        {"a s W min", "a s W min"},
        // Only a plain space, and only one.
        {"10  s, 10\ts", "10  s, 10\ts"},
    };
    // Units matched here are whole words: s, W, min, minutes, hour, day, days and %. "apps",
    // "sessions" and "do" start like one but stay apart.
    for (const auto& c : cases) {
        EXPECT_EQ(UnitSpacing::keepTogether(c.text), c.shown) << c.text.toStdString();
    }
}

} // namespace
} // namespace wyndlark::ui
