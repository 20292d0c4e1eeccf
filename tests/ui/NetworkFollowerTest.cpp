/*
 * Tests NetworkFollower. While its section is shown, it asks the hub for the Wi-Fi name at once
 * and then every three seconds of a manual clock. It starts that loop anew when whether Location
 * is allowed flips. With no hotspot configured, it picks a phone's network and opens the Location
 * Services pane or asks for authorization. The fixture wires it to a simulated machine, a fake hub
 * and lambdas that count queries and record picked names, and TearDown hides it and drains workers
 * before the members go.
 */
#include "app/ui/settings/network/NetworkFollower.h"
#include "app/network/LocationPermission.h"
#include "platform/OpenedURLs.h"
#include "runtime/MainThread.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"
#include "support/ui/FakeSettingsHub.h"

#include <atomic>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

using platform::LocationAuthorization;
using namespace std::chrono_literals;

class NetworkFollowerTest : public ::testing::Test {
protected:
    // An empty error means the simulated machine was set up.
    void SetUp() override { ASSERT_TRUE(m_machine.error().isEmpty()); }
    void TearDown() override {
        m_follower.disappear();
        runtime::WorkerCount::drain(5000);
    }

    // Lets what is already due run, without moving the clock.
    static void settle() {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
    }
    // The number of URLs recorded as opened under the simulated machine's root.
    [[nodiscard]] int openedPanes() const {
        return static_cast<int>(platform::OpenedURLs::all(m_machine.root())->size());
    }

    testkit::SimulatedMachine m_machine;
    runtime::ManualClock m_clock;
    testkit::FakeSettingsHub m_hub;
    int m_locationRequests = 0;
    // Starts authorized always; each authorization request adds one to the counter.
    LocationPermission m_location{LocationAuthorization::authorizedAlways,
                                  [this] { ++m_locationRequests; }};
    QString m_configured = "Office";
    bool m_readingKnown = false;
    QStringList m_used;
    int m_meteredQueries = 0;
    bool m_metered = false;
    std::atomic<bool> m_servicesOn = true;
    std::atomic<int> m_servicesQueries = 0;
    // Besides the clock, hub and permission, the follower takes the configured name, the flag that
    // holds back the pick, a setter that records the picked name and makes it the configured one,
    // a metered query and a Location Services check.
    NetworkFollower m_follower{{m_clock, &m_hub, m_location, [this] { return m_configured; },
                                [this] { return m_readingKnown; },
                                [this](const QString& name) {
                                    m_used << name;
                                    m_configured = name;
                                },
                                [this]() -> QCoro::Task<bool> {
                                    ++m_meteredQueries;
                                    const bool metered = m_metered;
                                    co_return metered;
                                },
                                [this] {
                                    ++m_servicesQueries;
                                    return m_servicesOn.load();
                                }}};
};

TEST_F(NetworkFollowerTest, TheFirstRoundRunsAtOnceAndTheNextEveryThreeSeconds) {
    m_hub.ssid = " Home ";
    // The first round runs at appear; the hub reports " Home " raw, while the follower trims it.
    m_follower.appear();
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_hub.systemStatus.wifiSSID() == " Home "; }));
    EXPECT_EQ(m_follower.currentNetwork(), "Home");
    EXPECT_EQ(m_hub.ssidQueries, 1);
    // At 2.9 s the next round is not due, so there is still one query.
    m_clock.advance(2.9s);
    settle();
    EXPECT_EQ(m_hub.ssidQueries, 1);
    m_hub.ssid.reset();
    // Reaching 3 s runs the second round, which finds no network, so the metered query is not
    // repeated.
    m_clock.advance(0.1s);
    ASSERT_TRUE(testkit::pumpUntil([&] { return !m_hub.systemStatus.wifiSSID().has_value(); }));
    EXPECT_EQ(m_hub.ssidQueries, 2);
    EXPECT_EQ(m_follower.currentNetwork(), std::nullopt);
    EXPECT_EQ(m_meteredQueries, 1) << "asked only while a network is current";
    EXPECT_TRUE(m_used.isEmpty()) << "a hotspot is configured";
}

TEST_F(NetworkFollowerTest, AFlipOfLocationStartsTheLoopAnewAndHidingEndsIt) {
    m_follower.appear();
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_hub.ssidQueries == 1; }));
    // Denied flips the allowed state, so a new loop starts and queries at once.
    m_location.locationManagerDidChangeAuthorization(LocationAuthorization::denied);
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_hub.ssidQueries == 2; }))
        << "the new loop's first round runs without waiting";
    // Restricted is still not allowed, so no new loop starts, and only one wait remains on the
    // clock.
    m_location.locationManagerDidChangeAuthorization(LocationAuthorization::restricted);
    settle();
    EXPECT_EQ(m_hub.ssidQueries, 2) << "still not allowed: the key did not flip";
    EXPECT_EQ(m_clock.pendingCount(), 1u) << "the old loop's wait is gone";
    m_clock.advance(3s);
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_hub.ssidQueries == 3; }));

    // Hiding ends the loop and its pending wait, so later clock moves query nothing.
    m_follower.disappear();
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_clock.pendingCount() == 0; }))
        << "the loop's wait ends with it";
    m_clock.advance(9s);
    settle();
    EXPECT_EQ(m_hub.ssidQueries, 3);
    m_location.locationManagerDidChangeAuthorization(LocationAuthorization::authorizedAlways);
    settle();
    EXPECT_EQ(m_hub.ssidQueries, 3) << "a flip while hidden starts nothing";
}

TEST_F(NetworkFollowerTest, APhoneIsPickedWithinOneRoundUnlessAFillRuns) {
    // A configured name of only a space counts as none, and the known reading holds the pick back
    // while the name is still followed.
    m_configured = " ";
    m_readingKnown = true;
    m_hub.ssid = "Anna’s iPhone";
    m_follower.appear();
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_clock.pendingCount() == 1; }));
    EXPECT_EQ(m_hub.ssidQueries, 1) << "the name is still followed";
    EXPECT_EQ(m_meteredQueries, 0) << "the pick waits for the fill";
    EXPECT_TRUE(m_used.isEmpty());

    // With the flag cleared, the next round picks the iPhone even though the path is not metered.
    m_readingKnown = false;
    m_clock.advance(3s);
    ASSERT_TRUE(testkit::pumpUntil([&] { return !m_used.isEmpty(); }));
    EXPECT_EQ(m_used, QStringList{"Anna’s iPhone"}) << "on an unmetered path too";
    // The third round finds a hotspot configured and picks nothing more.
    m_clock.advance(3s);
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_hub.ssidQueries == 3; }));
    EXPECT_EQ(m_used.size(), 1) << "configured now";
}

// With no hotspot configured: Location Services off, or this application denied, open the pane
// once for the life of the section, however often the application becomes active; an undecided
// authorization is asked for instead; a configured hotspot asks nothing.
TEST_F(NetworkFollowerTest, TheLocationPaneOpensOnceAndAnUndecidedAuthorizationIsAskedFor) {
    // No hotspot and Location Services off: the Location Services settings pane opens.
    m_configured = "";
    m_servicesOn = false;
    m_follower.appear();
    ASSERT_TRUE(testkit::pumpUntil([&] { return openedPanes() == 1; }));
    EXPECT_EQ(platform::OpenedURLs::all(m_machine.root())->front(),
              LocationPermission::locationServicesSettingsUrl().toString());
    m_servicesOn = true;
    m_location.locationManagerDidChangeAuthorization(LocationAuthorization::denied);
    // Services are back on but the application is denied; becoming active checks services a second
    // time but does not reopen the pane.
    m_follower.becameActive();
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_servicesQueries == 2; }));
    // The ask goes on once the answer is back: it must have ended before the next change, or it
    // would read that change's authorization.
    runtime::WorkerCount::drain(5000);
    EXPECT_EQ(openedPanes(), 1);
    EXPECT_TRUE(m_follower.openedLocationPane());

    // An undecided authorization is requested instead of opening a pane.
    m_location.locationManagerDidChangeAuthorization(LocationAuthorization::notDetermined);
    m_follower.becameActive();
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_locationRequests == 1; }));
    // With a hotspot configured, becoming active returns before checking services or asking for
    // authorization.
    m_configured = "Phone";
    m_follower.becameActive();
    settle();
    EXPECT_EQ(m_servicesQueries, 3) << "a configured hotspot returns before asking";
    EXPECT_EQ(m_locationRequests, 1);
}

} // namespace
} // namespace wyndlark::ui
