#pragma once

#include <QString>

namespace wyndlark {

// The Wi-Fi framework has no interface of that name.
struct HotspotJoinError {
    QString interfaceName;

    [[nodiscard]] static HotspotJoinError missingInterface(QString name) {
        return HotspotJoinError{std::move(name)};
    }
    // "CoreWLAN could not open Wi-Fi interface " and the name.
    [[nodiscard]] QString description() const;

    friend bool operator==(const HotspotJoinError&, const HotspotJoinError&) = default;
};

} // namespace wyndlark
