/*
 * Tests LiveStatusSource as a view over the hub's SystemStatus: each getter reads the hub's
 * current value, and change signals come through from it. HubFixture's build creates the hub from
 * fixture inputs (battery, location) that a test may change before reading. PlaceholderStatus is
 * checked separately: it keeps fixed starting values, ignores refresh and relaunch requests, and
 * notifies only on a real change.
 */
#include "HubFixture.h"

#include "app/shell/status/LiveStatusSource.h"
#include "app/shell/status/PlaceholderStatus.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using runtime::Seconds;
using testkit::pumpUntil;

class LiveStatusSourceTest : public testkit::HubFixture {};

TEST_F(LiveStatusSourceTest, ReadsTheHubsStatusAtEachReadAndNotifiesThroughIt) {
    build();
    LiveStatusSource source(*hub);
    int lidNotified = 0;
    int gapNotified = 0;
    QObject::connect(&source, &StatusSource::lidClosedChanged, [&] { ++lidNotified; });
    QObject::connect(&source, &StatusSource::lastGapChanged, [&] { ++gapNotified; });

    hub->status().setLidClosed(true);
    // The second equal write sends no notice, and a frozen count change fires no gap notice, so
    // the counts end at one and zero.
    hub->status().setLidClosed(true);
    hub->status().setFrozenCount(3);
    EXPECT_TRUE(source.lidClosed());
    EXPECT_EQ(source.frozenCount(), 3);
    EXPECT_EQ(lidNotified, 1);
    EXPECT_EQ(gapNotified, 0);
}

TEST_F(LiveStatusSourceTest, ListsTheRelaunchProblemsByBundleIdentifier) {
    build();
    LiveStatusSource source(*hub);
    // Problems are keyed by bundle identifier and listed in the keys' sort order (com.brave,
    // com.google, org.chromium), not in the order they were set.
    hub->status().setRelaunchProblem("org.chromium.Chromium", "third");
    hub->status().setRelaunchProblem("com.brave.Browser", "first");
    hub->status().setRelaunchProblem("com.google.Chrome", "second");
    EXPECT_EQ(source.relaunchProblems(), (QStringList{"first", "second", "third"}));
}

TEST_F(LiveStatusSourceTest, ARefreshOnDemandLandsTheWifiNameInTheStatusWithoutWaiting) {
    build();
    LiveStatusSource source(*hub);
    // The fixture's battery reading is changed before the refresh so the on-demand read picks it
    // up.
    battery = {BatteryStatus::Percent{42}, true};
    source.refreshOnDemand();
    // refreshOnDemand only starts the reads; the values land in the hub's status once the event
    // loop runs.
    EXPECT_EQ(source.wifiSSID(), std::nullopt) << "the task runs later";
    ASSERT_TRUE(pumpUntil([&] { return hub->status().wifiSSID() == OptionalSSID("Home"); }));
    EXPECT_EQ(source.wifiSSID(), OptionalSSID("Home"));
    EXPECT_EQ(source.batteryPercent(), OptionalPercent(42));
    EXPECT_TRUE(source.isCharging());
}

TEST_F(LiveStatusSourceTest, OnlyLocationAuthorizedAlwaysCountsAsAllowed) {
    build();
    LiveStatusSource source(*hub);
    using platform::LocationAuthorization;
    const struct {
        LocationAuthorization status;
        bool authorized;
    } cases[] = {
        {LocationAuthorization::notDetermined, false},
        {LocationAuthorization::restricted, false},
        {LocationAuthorization::denied, false},
        {LocationAuthorization::authorizedAlways, true},
        {LocationAuthorization::authorizedWhenInUse, false},
    };
    for (const auto& c : cases) {
        // Each status is delivered through the location fake's authorization callback before the
        // source is read.
        location.locationManagerDidChangeAuthorization(c.status);
        EXPECT_EQ(source.locationAuthorized(), c.authorized) << static_cast<int>(c.status);
    }
    EXPECT_TRUE(PlaceholderStatus().locationAuthorized()) << "no permission object to ask";
}

TEST(PlaceholderStatusTest, HoldsItsValuesAndNotifiesOnlyForAChange) {
    PlaceholderStatus placeholder;
    int notified = 0;
    QObject::connect(&placeholder, &StatusSource::lastGapChanged, [&] { ++notified; });
    QObject::connect(&placeholder, &StatusSource::lidClosedChanged, [&] { ++notified; });

    // None of these requests changes a placeholder's values.
    placeholder.refreshOnDemand();
    placeholder.refreshInstant();
    placeholder.relaunchUnthrottled({"com.google.Chrome", "Chrome"});
    EXPECT_FALSE(placeholder.lidClosed());
    EXPECT_EQ(placeholder.batteryPercent(), std::nullopt);
    EXPECT_FALSE(placeholder.isCharging());
    EXPECT_EQ(placeholder.wifiSSID(), std::nullopt);
    EXPECT_EQ(placeholder.lastGap(), std::nullopt);
    EXPECT_EQ(placeholder.frozenCount(), 0);
    EXPECT_FALSE(placeholder.dockerPaused());
    EXPECT_TRUE(placeholder.throttledBrowsers().empty());
    EXPECT_TRUE(placeholder.relaunchProblems().empty());
    EXPECT_EQ(placeholder.hotspotPasswordReport(), std::nullopt);
    EXPECT_EQ(placeholder.instantWatts(), std::nullopt);

    // Writing the starting values again notifies nobody; a zero gap differs from no gap and
    // notifies once.
    placeholder.setLidClosed(false);
    placeholder.setLastGap(std::nullopt);
    EXPECT_EQ(notified, 0);
    placeholder.setLastGap(Seconds(0));
    EXPECT_EQ(notified, 1);
}

} // namespace
} // namespace wyndlark
