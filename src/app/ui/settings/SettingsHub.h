#pragma once

#include "app/keychain/HotspotPasswordChange.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace wyndlark {
class SystemStatus;
}

namespace wyndlark::ui {

// What the settings ask of the service hub when a setting must act at once during a session.
// Main thread.
class SettingsHub {
public:
    virtual ~SettingsHub() = default;
    // Low Power Mode on lid close changed: the floor rules run again.
    virtual void powerChanged() = 0;
    // The agent-idle rule changed: the idle watch starts or stops.
    virtual void agentModeChanged() = 0;
    // What the hub knows of the machine: the Wi-Fi name, the report on the hotspot password.
    [[nodiscard]] virtual SystemStatus& status() = 0;
    // The Wi-Fi network the machine is joined to, asked anew.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> currentSSID() = 0;
    // The settings saved or deleted the hotspot password; `configuredSSID` untrimmed.
    virtual void hotspotPasswordChanged(const HotspotPasswordChange& change,
                                        const QString& configuredSSID) = 0;
};

} // namespace wyndlark::ui
