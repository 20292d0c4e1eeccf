#pragma once

#include "app/apps/AppNapPreferencing.h"

namespace wyndlark {

// Other applications' NSAppSleepDisabled in their own preference domains, for the current user
// and any host, through the system's preferences.
class CFAppNapPreferences final : public AppNapPreferencing {
public:
    [[nodiscard]] std::expected<std::optional<bool>, AppNapError>
    readSleepDisabled(const QString& bundleId) override;
    [[nodiscard]] std::expected<void, AppNapError>
    writeSleepDisabled(std::optional<bool> value, const QString& bundleId) override;
};

} // namespace wyndlark
