#pragma once

#include <QString>
#include <optional>

namespace wyndlark::ui {

// The Wi-Fi network as a status line names it.
class WiFiStatusName {
public:
    // The name when there is one; else nothing when Location may read it (there is no network),
    // else a note that the name stays hidden until Location is allowed.
    [[nodiscard]] static std::optional<QString> display(const std::optional<QString>& ssid,
                                                        bool locationAuthorized);
};

} // namespace wyndlark::ui
