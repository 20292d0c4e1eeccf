/*
 * Tests the location-permission wrapper in two setups. Built with a given status and a request
 * callback, it must describe each status, call that callback instead of the system, and emit its
 * change signal only on a real change. Built with no arguments against a simulated machine, it
 * must follow the system's answer and any later settings change, both of which arrive
 * asynchronously. It must also open the Location Services privacy page.
 */
#include "app/network/LocationPermission.h"
#include "platform/LocationState.h"
#include "platform/OpenedURLs.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using platform::LocationAuthorization;

TEST(LocationPermissionTest, DescribesEachStatusAndCountsAnyOtherAsUnknown) {
    // Only always-authorized reads as Allowed; when-in-use and an out-of-range value both fall
    // through to Unknown.
    const std::pair<LocationAuthorization, const char*> cases[] = {
        {LocationAuthorization::notDetermined, "Not requested"},
        {LocationAuthorization::restricted, "Restricted"},
        {LocationAuthorization::denied, "Denied"},
        {LocationAuthorization::authorizedAlways, "Allowed"},
        {LocationAuthorization::authorizedWhenInUse, "Unknown"},
        {static_cast<LocationAuthorization>(9), "Unknown"},
    };
    for (const auto& [status, text] : cases) {
        EXPECT_EQ(LocationPermission(status, [] {}).statusDescription(), text);
    }
}

TEST(LocationPermissionTest, AGivenRequestReplacesTheSystemsAndOnlyRealChangesNotify) {
    testkit::SimulatedMachine machine;
    // An empty error means the simulated machine came up, and every step after this depends on it.
    ASSERT_EQ(machine.error(), "");
    int requests = 0;
    // The given callback replaces the system request, so this counter rises while the simulated
    // machine's own request count stays at zero.
    LocationPermission permission(LocationAuthorization::notDetermined, [&] { ++requests; });
    int notified = 0;
    QObject::connect(&permission, &LocationPermission::authorizationStatusChanged,
                     [&] { ++notified; });

    permission.requestWhenInUse();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(platform::LocationState::read(machine.root())->requests, 0);

    // A report of the status already held is not a change and emits nothing, and the repeated
    // denied report below emits only once.
    permission.locationManagerDidChangeAuthorization(LocationAuthorization::notDetermined);
    EXPECT_EQ(notified, 0);
    permission.locationManagerDidChangeAuthorization(LocationAuthorization::denied);
    permission.locationManagerDidChangeAuthorization(LocationAuthorization::denied);
    EXPECT_EQ(notified, 1);
    // The status is also read through the Qt property system, so the property and its notify
    // signal must stay registered.
    EXPECT_EQ(permission.property("authorizationStatus").value<LocationAuthorization>(),
              LocationAuthorization::denied);
}

TEST(LocationPermissionTest, FollowsTheAnswerAndLaterChangesInSystemSettings) {
    testkit::SimulatedMachine machine;
    ASSERT_EQ(machine.error(), "");
    // The simulated machine is told to answer the coming request with denied.
    ASSERT_EQ(machine.sim({"location", "answer", "denied"}), 0);
    LocationPermission permission;
    std::vector<LocationAuthorization> seen;
    QObject::connect(&permission, &LocationPermission::authorizationStatusChanged,
                     [&] { seen.push_back(permission.authorizationStatus()); });
    EXPECT_EQ(permission.authorizationStatus(), LocationAuthorization::notDetermined);

    permission.requestWhenInUse();
    EXPECT_EQ(permission.authorizationStatus(), LocationAuthorization::notDetermined)
        << "the answer comes later, through the callback";
    // The answer arrives through the authorization callback, so the event loop is pumped until the
    // first change is seen rather than waiting a fixed time.
    ASSERT_TRUE(testkit::pumpUntil([&] { return seen.size() == 1; }));
    // A later change in the system settings reaches the wrapper through the same callback and
    // signal.
    ASSERT_EQ(machine.sim({"location", "set", "authorizedAlways"}), 0);
    ASSERT_TRUE(testkit::pumpUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector{LocationAuthorization::denied,
                                 LocationAuthorization::authorizedAlways}));
    EXPECT_EQ(permission.statusDescription(), "Allowed");

    permission.openLocationServicesSettings();
    // The simulated machine records the opened address instead of launching anything.
    EXPECT_EQ(platform::OpenedURLs::all(machine.root()),
              QStringList{"x-apple.systempreferences:com.apple.preference.security?Privacy_"
                          "LocationServices"});
}

} // namespace
} // namespace wyndlark
