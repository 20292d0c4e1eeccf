#pragma once

#include "runtime/Clock.h"

#include <QString>
#include <cstdint>

namespace wyndlark {

// What the application and its helper daemon must agree on, fixed at build time and identical in
// both executables.
struct HelperConstants {
    // The service the daemon listens on: the application's bundle identifier + ".helper".
    [[nodiscard]] static const QString& machService();
    // Subsystem of the daemon's log lines: the same text as machService.
    [[nodiscard]] static const QString& label();
    // The daemon's launchd property list inside the application bundle.
    [[nodiscard]] static const QString& plistName();
    [[nodiscard]] static const QString& bundleProgram();
    // The application's code-signing identifier: its bundle identifier.
    [[nodiscard]] static const QString& appIdentifier();
    [[nodiscard]] static const QString& teamIdentifier();

    static constexpr std::int64_t interfaceVersion = 2;
    // Longest lease: a deadline may lie at most this many seconds after now (31 days).
    static constexpr runtime::Seconds maxLease{2678400.0};
    // Longest single pmset run in the daemon, and longest wait of the application for an answer.
    static constexpr runtime::Seconds commandTimeout{20.0};
    static constexpr runtime::Seconds clientTimeout{25.0};

    // What a caller of the daemon must satisfy, and what the daemon must satisfy for the
    // application: the identifier and the team's Developer ID signature.
    [[nodiscard]] static const QString& clientRequirement();
    [[nodiscard]] static const QString& helperRequirement();
};

} // namespace wyndlark
