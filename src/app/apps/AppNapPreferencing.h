#pragma once

#include "app/apps/AppNapError.h"

#include <QString>
#include <expected>
#include <optional>

namespace wyndlark {

// Other applications' App Nap preference (NSAppSleepDisabled). Main thread.
class AppNapPreferencing {
public:
    virtual ~AppNapPreferencing() = default;

    // The app's preference: true, false, or absent when it is not set.
    [[nodiscard]] virtual std::expected<std::optional<bool>, AppNapError>
    readSleepDisabled(const QString& bundleId) = 0;
    // Sets the preference, or removes it when `value` is absent, and saves the app's preferences.
    [[nodiscard]] virtual std::expected<void, AppNapError>
    writeSleepDisabled(std::optional<bool> value, const QString& bundleId) = 0;
};

} // namespace wyndlark
