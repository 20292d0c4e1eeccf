#pragma once

#include <QString>

namespace wyndlark {

// A per-app App Nap preference that could not be read or written; `detail` says which
// ("is not a boolean; left alone", "could not be written").
struct AppNapError {
    QString bundleId;
    QString detail;

    [[nodiscard]] QString description() const {
        return QStringLiteral("NSAppSleepDisabled for ") + bundleId + QLatin1Char(' ') + detail;
    }

    bool operator==(const AppNapError&) const = default;
};

} // namespace wyndlark
