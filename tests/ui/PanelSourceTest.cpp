/*
 * Checks two ways the peek gets its text: PanelPresets::label, which turns a duration in seconds
 * into a rounded hours-and-minutes label, and PeekInputs::read, which copies every value the peek
 * shows from a FakePanelSource. The second test reads the source once while idle. It then sets a
 * session, flags, texts, config, status values and location permission, and reads again to check
 * that each value comes through unchanged.
 */
#include "app/ui/components/PanelPresets.h"
#include "app/ui/island/PeekInputs.h"
#include "support/QtPrinters.h"
#include "support/ui/FakePanelSource.h"

#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

// The cases pin the rounding to the nearest whole minute: 89 s gives 1m, 90 s (1.5 min) gives 2m,
// 29.9 s gives 0m, and 3570 s (59.5 min) rounds up to 60 and reads as "1h". A zero minutes part is
// dropped, as in "4h", and 86400 stays "24h" rather than turning into days.
TEST(PanelPresetsTest, LabelsWholeMinutesInHoursAndMinutes) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const struct {
        double seconds;
        const char* label;
    } cases[] = {
        {5400, "1h 30m"}, {1800, "30m"}, {14400, "4h"}, {86400, "24h"}, {0, "0m"},
        {89, "1m"},       {90, "2m"},    {3570, "1h"},  {29.9, "0m"},   {36000, "10h"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PanelPresets::label(c.seconds, english), c.label) << c.seconds;
    }
}

TEST(PanelSourceTest, ThePeekReadsEverythingItShowsFromTheSource) {
    testkit::FakePanelSource source;
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    int changes = 0;
    // Counts every changed emission from the source, so the check below can pin how many the
    // setters raise.
    QObject::connect(&source, &PanelSource::changed, [&] { ++changes; });

    PeekInputs idle = PeekInputs::read(source, english);
    EXPECT_FALSE(source.isActive());
    EXPECT_FALSE(idle.isActive);
    EXPECT_EQ(idle.session, std::nullopt);
    EXPECT_EQ(idle.locationStatus, std::nullopt) << "no permission object";
    EXPECT_EQ(idle.defaultPresetLabel, "4h") << "the default configuration's preset";

    const auto start = runtime::wallTime(1000);
    source.setSession(Session{start, start + runtime::Seconds(600), {}});
    source.setStarting(true);
    source.setCountdownText("10m");
    source.setNotices({"Lid is closed", "Battery low"});
    source.setDetails({"3 apps frozen"});
    Config config;
    config.defaultPreset = 5400;
    source.setConfig(config);
    source.statusValues().setBatteryPercent(42);
    source.statusValues().setIsCharging(true);
    source.statusValues().setWifiSSID(QStringLiteral("Cafe"));
    source.setLocation(platform::LocationAuthorization::authorizedWhenInUse);
    // Ten setter calls above raise seven changed signals, so the count is not one per call.
    EXPECT_EQ(changes, 7);

    const PeekInputs busy = PeekInputs::read(source, english);
    EXPECT_TRUE(source.isActive());
    ASSERT_TRUE(busy.session.has_value());
    EXPECT_EQ(busy.session->startedAt, start);
    EXPECT_EQ(busy.session->endsAt, start + runtime::Seconds(600));
    EXPECT_TRUE(busy.isStarting);
    EXPECT_TRUE(busy.isActive);
    EXPECT_EQ(busy.countdownText, "10m");
    EXPECT_EQ(busy.notices, (QStringList{"Lid is closed", "Battery low"}));
    EXPECT_EQ(busy.details, QStringList{"3 apps frozen"});
    // The configured default of 5400 s replaces the idle "4h" and rounds to the same label as the
    // first test's first case.
    EXPECT_EQ(busy.defaultPresetLabel, "1h 30m");
    EXPECT_EQ(busy.batteryPercent, 42);
    EXPECT_TRUE(busy.isCharging);
    EXPECT_EQ(busy.wifiSSID, QStringLiteral("Cafe"));
    // locationStatus carries the authorization as an integer, and authorizedWhenInUse reads back
    // as 4.
    EXPECT_EQ(busy.locationStatus, 4);
}

} // namespace
} // namespace wyndlark::ui
