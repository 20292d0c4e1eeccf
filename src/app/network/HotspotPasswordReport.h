#pragma once

#include "app/keychain/HotspotPasswordChange.h"
#include "app/keychain/HotspotPasswordProblem.h"

#include <QString>

namespace wyndlark {

// The standing problem with the saved hotspot password, as the status item, the status menu and
// the settings window show it.
struct HotspotPasswordReport {
    // The hotspot's name, trimmed.
    QString ssid;
    HotspotPasswordProblem problem;

    // Whether the report still holds after the settings saved or deleted a password: only while
    // it concerns the configured hotspot and the change neither wrote nor removed that entry.
    [[nodiscard]] bool stands(const HotspotPasswordChange& change,
                              const QString& configuredSSID) const;

    friend bool operator==(const HotspotPasswordReport&, const HotspotPasswordReport&) = default;
};

} // namespace wyndlark
