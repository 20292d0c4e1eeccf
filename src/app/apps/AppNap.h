#pragma once

#include "app/apps/AppNapError.h"
#include "platform/PropertyListValue.h"

#include <QString>
#include <expected>
#include <optional>

namespace wyndlark {

// The rules of the App Nap override that do not touch the system.
class AppNap {
public:
    // The preference key each application reads.
    static constexpr const char* kKey = "NSAppSleepDisabled";

    AppNap() = delete;

    // A stored preference value as the override reads it: none when not set, the Boolean when it
    // is one, and an error ("is not a boolean; left alone") for any other type: a value the user
    // or the application chose in some other form is not ours to overwrite.
    [[nodiscard]] static std::expected<std::optional<bool>, AppNapError>
    sleepDisabled(const std::optional<platform::PropertyListValue>& value, const QString& bundleId);

    // Whether an identifier may be overridden: not "NSGlobalDomain", starting with an ASCII
    // letter or digit, and made only of ASCII letters, digits, ".", "-" and "_", so that the
    // recovery agent can always name it safely when it puts the value back.
    [[nodiscard]] static bool isRestorable(const QString& bundleId);
};

} // namespace wyndlark
