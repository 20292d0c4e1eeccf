/*
 * Decides whether a standing hotspot password report survives a settings change, matching it
 * against the trimmed configured name.
 */
#include "app/network/HotspotPasswordReport.h"

namespace wyndlark {

bool HotspotPasswordReport::stands(const HotspotPasswordChange& change,
                                   const QString& configuredSSID) const {
    const QString configured = configuredSSID.trimmed();
    if (ssid != configured || change.ssid == configured) {
        return false;
    }
    // Removing some other entry keeps the report.
    if (change.removed) {
        return *change.removed != configured;
    }
    return true;
}

} // namespace wyndlark
