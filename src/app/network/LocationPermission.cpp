/*
 * Follows the application's Location authorization, asks for when-in-use authorization and opens
 * the Location Services pane. The live constructor reads the status from a platform location
 * manager and then listens for its changes. The other constructor keeps a given status and sends
 * requests to a supplied function, with no manager. Each reported status passes through
 * locationManagerDidChangeAuthorization.
 */
#include "app/network/LocationPermission.h"

#include "platform/OpenedURLs.h"
#include "runtime/MainThread.h"

namespace wyndlark {

using platform::LocationAuthorization;

LocationPermission::LocationPermission(QObject* parent)
    : QObject(parent)
    , m_manager(std::make_unique<platform::LocationManager>()) {
    // Read before connecting, so the first status is stored without emitting a change.
    m_status = m_manager->authorizationStatus();
    // Only once the object is complete does it hear from the manager.
    connect(m_manager.get(), &platform::LocationManager::authorizationChanged, this,
            [this] { locationManagerDidChangeAuthorization(m_manager->authorizationStatus()); });
}

LocationPermission::LocationPermission(LocationAuthorization status, std::function<void()> request,
                                       QObject* parent)
    : QObject(parent)
    , m_status(status)
    , m_requestOverride(std::move(request)) {}

LocationPermission::~LocationPermission() = default;

void LocationPermission::locationManagerDidChangeAuthorization(LocationAuthorization reported) {
    runtime::assertMainThread();
    // An identical report emits nothing, so bindings on the property update only on a real change.
    if (reported == m_status) {
        return;
    }
    m_status = reported;
    emit authorizationStatusChanged();
}

void LocationPermission::requestWhenInUse() {
    runtime::assertMainThread();
    // With an override the manager is never asked; an instance with neither does nothing.
    if (m_requestOverride) {
        m_requestOverride();
    } else if (m_manager) {
        m_manager->requestWhenInUseAuthorization();
    }
}

QString LocationPermission::statusDescription() const {
    // English is the only language shipped: each text is its own key.
    switch (m_status) {
    case LocationAuthorization::notDetermined:
        return QStringLiteral("Not requested");
    case LocationAuthorization::restricted:
        return QStringLiteral("Restricted");
    case LocationAuthorization::denied:
        return QStringLiteral("Denied");
    case LocationAuthorization::authorizedAlways:
        return QStringLiteral("Allowed");
    // Every status not listed above reads as Unknown.
    default:
        return QStringLiteral("Unknown");
    }
}

QUrl LocationPermission::locationServicesSettingsUrl() {
    return QUrl(QStringLiteral(
        "x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices"));
}

void LocationPermission::openLocationServicesSettings() const {
    const QUrl url = locationServicesSettingsUrl();
    // An invalid URL is not handed to the platform, and the result of opening is ignored.
    if (!url.isValid()) {
        return;
    }
    (void)platform::OpenedURLs::open(url);
}

} // namespace wyndlark
