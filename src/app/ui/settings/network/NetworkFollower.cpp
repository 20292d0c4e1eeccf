/*
 * Runs the section's Wi-Fi polling loop and its Location prompts as detached coroutines on the
 * main thread. startFollowing cancels the previous loop's token and spawns follow with a fresh
 * one. Each round stores the hub's current SSID, may adopt that network as the hotspot, and then
 * sleeps kRound on the token. After every co_await the coroutines check a QPointer to the
 * follower, because it may have been destroyed while they waited. m_followingKey records the key a
 * loop started under, and locationChanged restarts the loop only when the section is visible and
 * the key differs.
 */
#include "app/ui/settings/network/NetworkFollower.h"

#include "app/network/LocationPermission.h"
#include "app/shell/status/SystemStatus.h"
#include "app/ui/settings/SettingsHub.h"
#include "app/ui/settings/network/NetworkEdits.h"
#include "runtime/MainThread.h"
#include "runtime/Sleep.h"
#include "runtime/Spawn.h"

#include <QPointer>

namespace wyndlark::ui {

using platform::LocationAuthorization;

NetworkFollower::NetworkFollower(Inputs inputs, QObject* parent)
    : QObject(parent)
    , m_inputs(std::move(inputs)) {
    // An authorization change can flip the key, and the key decides whether the loop is restarted.
    connect(&m_inputs.location, &LocationPermission::authorizationStatusChanged, this,
            &NetworkFollower::locationChanged);
}

// Cancelling the token ends a pending sleep. A loop that outlives the follower also stops on its
// QPointer check.
NetworkFollower::~NetworkFollower() {
    m_following.cancel();
}

// True only for authorizedAlways; every other status gives false.
bool NetworkFollower::key() const {
    return m_inputs.location.authorizationStatus() == LocationAuthorization::authorizedAlways;
}

// A second appear while already visible leaves the running loop alone but still asks for Location
// again.
void NetworkFollower::appear() {
    runtime::assertMainThread();
    if (!m_visible) {
        m_visible = true;
        startFollowing();
    }
    startAsking();
}

void NetworkFollower::disappear() {
    runtime::assertMainThread();
    // m_followingKey is left as it is; the next appear restarts the loop whatever the key.
    m_visible = false;
    m_following.cancel();
}

void NetworkFollower::becameActive() {
    startAsking();
}

void NetworkFollower::locationChanged() {
    if (m_visible && key() != m_followingKey) {
        startFollowing();
    }
}

void NetworkFollower::startFollowing() {
    // The old loop is cancelled first, then a new token replaces the cancelled one, so the new
    // loop does not start out cancelled.
    m_following.cancel();
    m_following = runtime::CancellationToken();
    m_followingKey = key();
    runtime::spawn([self = QPointer(this), token = m_following]() -> QCoro::Task<void> {
        // spawn may run the body later, so the follower's survival and the token are checked again
        // before follow starts.
        if (!self || token.isCancelled()) {
            co_return;
        }
        auto following = self->follow(token);
        co_await following;
    });
}

void NetworkFollower::startAsking() {
    runtime::spawn([self = QPointer(this)]() -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        auto asking = self->askForLocationIfNeeded();
        co_await asking;
    });
}

std::optional<QString> NetworkFollower::currentNetwork() const {
    if (m_inputs.hub == nullptr) {
        return std::nullopt;
    }
    return NetworkEdits::currentNetwork(m_inputs.hub->status().wifiSSID());
}

QCoro::Task<void> NetworkFollower::follow(runtime::CancellationToken token) {
    const QPointer self(this);
    runtime::Clock& clock = m_inputs.clock;
    while (true) {
        if (token.isCancelled()) {
            co_return;
        }
        // Without a hub, the round skips reading and storing the name but still considers the pick
        // and the sleep.
        if (SettingsHub* hub = m_inputs.hub) {
            auto asking = hub->currentSSID();
            std::optional<QString> ssid = co_await asking;
            if (!self) {
                co_return;
            }
            hub->status().setWifiSSID(std::move(ssid));
        }
        // While a keychain fill runs, the automatic pick is skipped and retried on a later round.
        if (const auto current = currentNetwork(); current && !m_inputs.readingKnown()) {
            auto measuring = m_inputs.isMetered();
            const bool metered = co_await measuring;
            if (!self) {
                co_return;
            }
            // The configured name is read after the metered await, so a hotspot configured in the
            // meantime blocks the pick.
            if (NetworkEdits::picksHotspot(m_inputs.hotspotSSID(), *current, metered)) {
                m_inputs.useCurrentNetwork(*current);
            }
        }
        auto waiting = runtime::sleep(clock, kRound, token);
        // A false result from sleep, or a destroyed follower, ends the loop.
        if (!co_await waiting || !self) {
            co_return;
        }
    }
}

QCoro::Task<void> NetworkFollower::askForLocationIfNeeded() {
    const QPointer self(this);
    // A configured hotspot's save asks for Location itself.
    if (!m_inputs.hotspotSSID().trimmed().isEmpty()) {
        co_return;
    }
    // The blocking probe runs on a worker thread; the result is awaited back on the main thread.
    auto checking = runtime::offMainThread(m_inputs.locationServicesEnabled);
    const bool enabled = co_await checking;
    if (!self) {
        co_return;
    }
    LocationPermission& location = m_inputs.location;
    const LocationAuthorization status = location.authorizationStatus();
    // Services off or access denied opens the settings pane at most once per follower.
    // notDetermined requests when-in-use access. Any other status does nothing.
    if (!enabled || status == LocationAuthorization::denied) {
        if (!m_openedLocationPane) {
            m_openedLocationPane = true;
            location.openLocationServicesSettings();
        }
    } else if (status == LocationAuthorization::notDetermined) {
        location.requestWhenInUse();
    }
}

} // namespace wyndlark::ui
