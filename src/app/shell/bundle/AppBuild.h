#pragma once

#include "platform/PropertyListValue.h"

#include <QString>
#include <optional>

namespace wyndlark {

// Which build of the application runs: its marketing version ("CFBundleShortVersionString") and
// build number ("CFBundleVersion") from the main bundle's information dictionary, each absent when
// missing, not text, or empty.
struct AppBuild {
    std::optional<QString> version;
    std::optional<QString> build;

    // The running build, read once on first use and kept for the life of the process.
    [[nodiscard]] static const AppBuild& current();
    // The build an information dictionary describes; none counts as an empty one.
    [[nodiscard]] static AppBuild
    from(const std::optional<platform::PropertyListValue::Dictionary>& info);

    // The line people read: "2.1 (37)", "2.1", or why there is no version.
    [[nodiscard]] QString label() const;
};

} // namespace wyndlark
