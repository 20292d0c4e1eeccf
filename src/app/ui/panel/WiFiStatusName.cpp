/*
 * Picks the Wi-Fi name to show: a non-empty SSID as it is; otherwise nothing when Location is
 * authorized, or else a translated note.
 */
#include "app/ui/panel/WiFiStatusName.h"

#include <QCoreApplication>

namespace wyndlark::ui {

std::optional<QString> WiFiStatusName::display(const std::optional<QString>& ssid,
                                               bool locationAuthorized) {
    if (ssid && !ssid->isEmpty()) {
        return *ssid;
    }
    if (locationAuthorized) {
        return std::nullopt;
    }
    return QCoreApplication::translate("WiFiStatusName",
                                       "on (name hidden until Location is allowed)");
}

} // namespace wyndlark::ui
