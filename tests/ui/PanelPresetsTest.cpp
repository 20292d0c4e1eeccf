/*
 * Table tests for PanelPresets' text and selection helpers: short labels in hours and minutes, the
 * segments offered around a default, spoken durations, and spoken labels built from parts. All run
 * in US English. Infinite, NaN and huge inputs are included to show each function still returns
 * text.
 */
#include "app/ui/components/PanelPresets.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace wyndlark::ui {
namespace {

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
constexpr double kHour = 3600;

// Labels round to the nearest minute: 29 s gives 0m, 30 s gives 1m, 89 s gives 1m, and 3599 s
// rounds to 60 minutes and so reads 1h. NaN reads 0m, and negatives keep their sign.
TEST(PanelPresetsTest, LabelsRoundToMinutesInHoursAndMinutes) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, QString>> rows = {
        {5400, "1h 30m"}, {1800, "30m"}, {4 * kHour, "4h"}, {24 * kHour, "24h"},
        {89, "1m"},       {29, "0m"},    {30, "1m"},        {90, "2m"},
        {0, "0m"},        {-90, "-2m"},  {3599, "1h"},      {std::nan(""), "0m"},
    };
    for (const auto& [seconds, label] : rows) {
        EXPECT_EQ(PanelPresets::label(seconds, kEnglish), label) << seconds;
    }
    // Beyond any length: a text, and no undefined conversion (the sanitizers watch this).
    for (const double huge : {inf, -inf, 1e300}) {
        EXPECT_FALSE(PanelPresets::label(huge, kEnglish).isEmpty());
    }
}

// Duplicates and negatives are dropped, the default is added, and at most four remain: the default
// and its three nearest presets. With a default of 4 h and presets 1, 2, 3, 5 and 6, 3 and 5 are
// nearest, then 2 and 6 tie at 2 h away and 2 wins.
TEST(PanelPresetsTest, SegmentsOfferTheDefaultAndItsNearestPresets) {
    struct Case {
        const char* name;
        std::vector<double> presets;
        double defaultPreset;
        std::vector<double> segments;
    };
    const auto h = [](double hours) { return hours * kHour; };
    const std::vector<Case> cases = {
        {"duplicates and negatives dropped", {h(1), h(2), h(2), -1}, h(3), {h(1), h(2), h(3)}},
        {"nothing", {}, 0, {}},
        {"four kept as they are", {h(4), h(1), h(2)}, h(3), {h(1), h(2), h(3), h(4)}},
        {"the nearest three",
         {h(0.5), h(1), h(2), h(4), h(8), h(12)},
         h(4),
         {h(0.5), h(1), h(2), h(4)}},
        {"a tie goes to the smaller",
         {h(1), h(2), h(3), h(5), h(6)},
         h(4),
         {h(2), h(3), h(4), h(5)}},
        {"the default already a preset",
         {h(1), h(2), h(3), h(4), h(5)},
         h(3),
         {h(1), h(2), h(3), h(4)}},
        {"no positive default: the four smallest",
         {h(5), h(1), h(2), h(3), h(4)},
         0,
         {h(1), h(2), h(3), h(4)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PanelPresets::segments(c.presets, c.defaultPreset), c.segments) << c.name;
    }
}

// Values round up to the next second: 59.1 becomes 60, spoken as 1 minute, and 3599.2 becomes 1
// hour. Seconds are spoken only under an hour, so 3659 reads 1 hour while 245 reads 4 minutes, 5
// seconds. Zero parts are left out.
TEST(PanelPresetsTest, SpokenDurationsRoundUpAndChooseTheirUnits) {
    const std::vector<std::pair<double, QString>> rows = {
        {5400, "1 hour, 30 minutes"},
        {3599.2, "1 hour"},
        {3659, "1 hour"},
        {245, "4 minutes, 5 seconds"},
        {59.1, "1 minute"},
        {1, "1 second"},
        {-5, "0 seconds"},
        {2 * 86400 + 3 * kHour + 4 * 60 + 5, "2 days, 3 hours, 4 minutes"},
        {86400, "1 day"},
        {std::nan(""), "0 seconds"},
    };
    for (const auto& [seconds, spoken] : rows) {
        EXPECT_EQ(PanelPresets::spokenDuration(seconds, kEnglish), spoken) << seconds;
    }
    EXPECT_FALSE(
        PanelPresets::spokenDuration(std::numeric_limits<double>::infinity(), kEnglish).isEmpty());
}

// Each part is trimmed of spaces and leading dots, empty parts are dropped, and the rest are
// joined by one space; a trailing dot stays.
TEST(PanelPresetsTest, SpokenLabelsJoinTrimmedParts) {
    EXPECT_EQ(PanelPresets::spokenLabel({"Awake.", "1 hour left", ""}), "Awake. 1 hour left");
    EXPECT_EQ(PanelPresets::spokenLabel({" . ", ".Ends soon. ", "x"}), "Ends soon. x");
    EXPECT_EQ(PanelPresets::spokenLabel({}), "");
}

} // namespace
} // namespace wyndlark::ui
