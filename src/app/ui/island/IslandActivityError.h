#pragma once

#include <QString>

namespace wyndlark::ui {

// Why a peer's text is not an activity. Peers' texts are dropped, never answered, so this only
// names the reason for a log line or a failed test.
struct IslandActivityError {
    QString reason;

    [[nodiscard]] QString description() const {
        return QStringLiteral("not an island activity: ") + reason;
    }
    friend bool operator==(const IslandActivityError&, const IslandActivityError&) = default;
};

} // namespace wyndlark::ui
