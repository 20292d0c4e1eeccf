/*
 * Reads and writes another application's App Nap sleep-disabled preference in that application's
 * own domain through platform::Preferences. Reading passes the raw stored value to
 * AppNap::sleepDisabled to interpret. Writing sets or removes the key, then synchronizes the
 * domain, and only a failed synchronize is reported.
 */
#include "app/apps/CFAppNapPreferences.h"

#include "app/apps/AppNap.h"
#include "platform/Preferences.h"

namespace wyndlark {

std::expected<std::optional<bool>, AppNapError>
CFAppNapPreferences::readSleepDisabled(const QString& bundleId) {
    return AppNap::sleepDisabled(
        platform::Preferences::copyValue(QString::fromLatin1(AppNap::kKey), bundleId), bundleId);
}

std::expected<void, AppNapError> CFAppNapPreferences::writeSleepDisabled(std::optional<bool> value,
                                                                         const QString& bundleId) {
    // None removes the key: an application that had no preference gets none back, not false.
    std::optional<platform::PropertyListValue> stored;
    if (value) {
        stored = platform::PropertyListValue(*value);
    }
    // The change is only staged here; the error below is returned only when synchronize fails.
    platform::Preferences::setValue(QString::fromLatin1(AppNap::kKey), std::move(stored), bundleId);
    if (!platform::Preferences::synchronize(bundleId)) {
        return std::unexpected(AppNapError{bundleId, QStringLiteral("could not be written")});
    }
    return {};
}

} // namespace wyndlark
