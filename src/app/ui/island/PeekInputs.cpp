/*
 * Copies what the panel source holds now into a PeekInputs value: session times, starting and
 * active flags, countdown, battery, Wi-Fi, Location status, notice and detail texts and the
 * default preset's label, so PeekLines works from these values alone.
 */
#include "app/ui/island/PeekInputs.h"

#include "app/network/LocationPermission.h"
#include "app/shell/status/StatusSource.h"
#include "app/ui/components/PanelPresets.h"
#include "app/ui/panel/PanelSource.h"

namespace wyndlark::ui {

PeekInputs PeekInputs::read(const PanelSource& source, const QLocale& locale) {
    PeekInputs inputs;
    // Without a session the optional stays empty.
    if (const auto session = source.session()) {
        inputs.session = SessionTimes{session->startedAt, session->endsAt};
    }
    inputs.isStarting = source.isStarting();
    inputs.isActive = source.isActive();
    inputs.countdownText = source.countdownText();
    const StatusSource& status = source.status();
    inputs.batteryPercent = status.batteryPercent();
    inputs.isCharging = status.isCharging();
    inputs.wifiSSID = status.wifiSSID();
    // With no Location permission object the status stays absent, which PeekLines treats as
    // authorised.
    if (const LocationPermission* location = source.location()) {
        inputs.locationStatus = static_cast<int>(location->authorizationStatus());
    }
    for (const PanelNotice& notice : source.notices()) {
        // Only each notice's text is kept, in the source's order.
        inputs.notices.append(notice.text);
    }
    inputs.details = source.details();
    inputs.defaultPresetLabel = PanelPresets::label(source.config().defaultPreset, locale);
    return inputs;
}

} // namespace wyndlark::ui
