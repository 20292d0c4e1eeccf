#pragma once

#include "app/ui/menu/StatusMenu.h"
#include "app/ui/panel/PanelNotice.h"
#include "platform/LocationAuthorization.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace wyndlark::ui {

// What the panel shows of the status menu's items: the plain lines as details, and the warnings
// and actions as notices, each action with its button. Pure.
struct PanelNotices {
    QList<PanelNotice> notices;
    QStringList details;

    // `throttleWarning` is the menu's combined warning about the throttled browsers, which gives
    // way to one notice per browser. `location` is the Location permission's status, absent when
    // the panel has no permission to ask for: without "authorized always" a configured hotspot
    // gets a notice asking for it.
    [[nodiscard]] static PanelNotices from(const QList<StatusMenu::Item>& items,
                                           const std::optional<QString>& throttleWarning,
                                           const QString& hotspotSSID,
                                           std::optional<platform::LocationAuthorization> location);

    bool operator==(const PanelNotices&) const = default;
};

} // namespace wyndlark::ui
