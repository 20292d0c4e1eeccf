#pragma once

#include "runtime/CancellationToken.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace wyndlark {
class LocationPermission;
}

namespace wyndlark::ui {

class SettingsHub;

// While the network section shows, it follows the Wi-Fi network the Mac is on: every 3 s it asks
// the hub for the name and publishes it in the hub's status, and while no hotspot is configured
// it takes a network that is plainly a phone's hotspot as the hotspot. The loop runs once per
// value of its key, whether Location is allowed: a change of the key starts it anew (the first
// round at once), hiding the section ends it. It also asks for Location when no hotspot is
// configured, and opens the Location Services pane at most once in its life when they are off or
// denied. Main thread.
class NetworkFollower final : public QObject {
    Q_OBJECT

public:
    static constexpr runtime::Seconds kRound{3.0};

    struct Inputs {
        runtime::Clock& clock;
        // Absent without a service hub: then nothing is read or stored.
        SettingsHub* hub = nullptr;
        LocationPermission& location;
        // The configured hotspot name, untrimmed, as it is at each moment.
        std::function<QString()> hotspotSSID;
        // A fill from the keychain runs: the automatic pick waits.
        std::function<bool()> readingKnown;
        // Makes the name the hotspot and fills its password.
        std::function<void(const QString&)> useCurrentNetwork;
        std::function<QCoro::Task<bool>()> isMetered;
        // Blocking; asked on a worker thread.
        std::function<bool()> locationServicesEnabled;
    };

    explicit NetworkFollower(Inputs inputs, QObject* parent = nullptr);
    ~NetworkFollower() override;

    // The section shows: the loop starts and Location is asked for if needed.
    void appear();
    // The section hides: the loop ends.
    void disappear();
    // The application became active: Location is asked for again if needed.
    void becameActive();

    // The Wi-Fi name the hub's status holds, trimmed; none without a hub or a name.
    [[nodiscard]] std::optional<QString> currentNetwork() const;
    [[nodiscard]] bool openedLocationPane() const { return m_openedLocationPane; }

private:
    [[nodiscard]] bool key() const;
    void startFollowing();
    void startAsking();
    void locationChanged();
    [[nodiscard]] QCoro::Task<void> follow(runtime::CancellationToken token);
    [[nodiscard]] QCoro::Task<void> askForLocationIfNeeded();

    Inputs m_inputs;
    bool m_visible = false;
    bool m_followingKey = false;
    runtime::CancellationToken m_following;
    bool m_openedLocationPane = false;
};

} // namespace wyndlark::ui
