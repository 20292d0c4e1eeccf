#pragma once

#include "platform/LocationAuthorization.h"
#include "platform/LocationManager.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace wyndlark {

// The application's Location authorization, which the system requires before it reveals Wi-Fi
// network names: follows its changes, asks for it, and opens its pane of System Settings. The
// application never asks for the Mac's location. One instance for the application. Main thread.
class LocationPermission final : public QObject {
    Q_OBJECT
    Q_PROPERTY(wyndlark::platform::LocationAuthorization authorizationStatus READ
                   authorizationStatus NOTIFY authorizationStatusChanged)

public:
    // The live instance, over the system's location manager.
    explicit LocationPermission(QObject* parent = nullptr);
    // An instance with a given status whose requests call `request` and never the system.
    LocationPermission(platform::LocationAuthorization status, std::function<void()> request,
                       QObject* parent = nullptr);
    ~LocationPermission() override;

    [[nodiscard]] platform::LocationAuthorization authorizationStatus() const { return m_status; }
    // The location manager's callback with the status it reports now; only a different status is
    // stored and notified.
    void locationManagerDidChangeAuthorization(platform::LocationAuthorization reported);
    // Asks for when-in-use authorization; the answer arrives later through the callback.
    void requestWhenInUse();
    // A short word for the status, for people.
    [[nodiscard]] QString statusDescription() const;
    // Location Services in System Settings.
    [[nodiscard]] static QUrl locationServicesSettingsUrl();
    void openLocationServicesSettings() const;

signals:
    void authorizationStatusChanged();

private:
    platform::LocationAuthorization m_status;
    std::unique_ptr<platform::LocationManager> m_manager;
    std::function<void()> m_requestOverride;
};

} // namespace wyndlark
