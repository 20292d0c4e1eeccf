#pragma once

#include <QString>
#include <optional>

namespace wyndlark {

// What a save or delete of the hotspot password changed.
struct HotspotPasswordChange {
    // The trimmed SSID whose entry was written or deleted.
    QString ssid;
    // An older SSID whose entry was deleted in the same operation.
    std::optional<QString> removed;

    friend bool operator==(const HotspotPasswordChange&, const HotspotPasswordChange&) = default;
};

} // namespace wyndlark
