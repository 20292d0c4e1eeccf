#pragma once

#include "app/state/OwnerOnlyError.h"

#include <QProcessEnvironment>
#include <QString>
#include <expected>

namespace wyndlark {

// Where the application keeps its state, its logs, its launchd agent and its own bundle: under the
// user's home folder, or all under the one folder that WYNDLARK_HOME names. Absolute paths.
struct Paths {
    QString appSupport;
    QString logs;
    QString launchAgents;
    QString appBundle;

    // Under the current user's home folder.
    [[nodiscard]] static Paths standard();
    // Under WYNDLARK_HOME when the environment holds it with a non-empty value (a relative value
    // resolves against the current directory), else the standard locations.
    [[nodiscard]] static Paths fromEnvironment(const QProcessEnvironment& environment);

    // appSupport and logs owner-only (a narrowing problem is reported once and does not stop the
    // sequence), then launchAgents with default permissions. The first creation failure stops it.
    // The bundle is never created.
    [[nodiscard]] std::expected<void, OwnerOnlyError> createDirectories() const;

    bool operator==(const Paths&) const = default;
};

} // namespace wyndlark
