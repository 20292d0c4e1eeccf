/*
 * Behaviour shared by every status source, built only on its virtual reads and the signals it
 * declares.
 */
#include "StatusSource.h"

#include "app/network/LocationPermission.h"

namespace wyndlark {

// A null permission counts as authorized, as does "authorized always"; every other status reads as
// not authorized.
bool StatusSource::locationAuthorized() const {
    const LocationPermission* permission = locationPermission();
    return !permission ||
           permission->authorizationStatus() == platform::LocationAuthorization::authorizedAlways;
}

void StatusSource::onAnyChange(const QObject* context, const std::function<void()>& changed) {
    for (const auto signal :
         {&StatusSource::lidClosedChanged, &StatusSource::batteryPercentChanged,
          &StatusSource::isChargingChanged, &StatusSource::wifiSSIDChanged,
          &StatusSource::lastGapChanged, &StatusSource::frozenCountChanged,
          &StatusSource::dockerPausedChanged, &StatusSource::throttledBrowsersChanged,
          &StatusSource::relaunchProblemsChanged, &StatusSource::hotspotPasswordReportChanged}) {
        // One connection per notifying signal. Calling this twice connects everything twice, and a
        // write that changes several facts runs `changed` once per fact.
        connect(this, signal, context, changed);
    }
}

} // namespace wyndlark
