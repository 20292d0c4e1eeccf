/*
 * Pure checks behind the App Nap override: how a stored preference value is read, and which bundle
 * identifiers may be overridden.
 */
#include "app/apps/AppNap.h"

#include <algorithm>

namespace wyndlark {

namespace {

bool isAsciiAlphanumeric(QChar c) {
    const char16_t unit = c.unicode();
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
           (unit >= u'0' && unit <= u'9');
}

} // namespace

std::expected<std::optional<bool>, AppNapError>
AppNap::sleepDisabled(const std::optional<platform::PropertyListValue>& value,
                      const QString& bundleId) {
    // An unset value is a success with no Boolean, not an error.
    if (!value) {
        return std::nullopt;
    }
    if (const auto* boolean = value->as<bool>()) {
        return *boolean;
    }
    return std::unexpected(AppNapError{bundleId, QStringLiteral("is not a boolean; left alone")});
}

bool AppNap::isRestorable(const QString& bundleId) {
    // The first-character test rules out a leading ".", "-" or "_": "com.example-app_2" passes,
    // "-x" and "" fail.
    if (bundleId.isEmpty() || bundleId == u"NSGlobalDomain" ||
        !isAsciiAlphanumeric(bundleId.front())) {
        return false;
    }
    return std::all_of(bundleId.begin(), bundleId.end(), [](QChar c) {
        return isAsciiAlphanumeric(c) || c == u'.' || c == u'-' || c == u'_';
    });
}

} // namespace wyndlark
