#pragma once

#include <QString>
#include <optional>

namespace wyndlark::platform {

// An application's Location Services authorization, with the system's raw values.
enum class LocationAuthorization {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorizedAlways = 3,
    authorizedWhenInUse = 4,
};

// The case name ("authorizedAlways").
[[nodiscard]] QString toString(LocationAuthorization status);
// Absent for a text that is not a case name.
[[nodiscard]] std::optional<LocationAuthorization>
locationAuthorizationFromString(const QString& text);
// The application may see Wi-Fi network names.
[[nodiscard]] bool isAuthorized(LocationAuthorization status);

} // namespace wyndlark::platform
