#pragma once

#include "platform/LaunchedApplication.h"

#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

namespace wyndlark::platform {

// The applications installed in the simulated machine, <root>/sim/apps/installed/<bundle>.json:
// each a bundle identifier, a display name and the command its executable stands for. Launching
// one starts a real, detached process and records it where LaunchedApplications reads it.
// The least `open -b` and `wyndlark-sim app` need.
class InstalledApplications {
public:
    struct Application {
        QString bundleId;
        QString name;
        // The executable's path and its own leading arguments.
        QStringList command;
    };

    struct LaunchError {
        enum class Kind { notInstalled, failed };
        Kind kind = Kind::failed;
        QString detail;
    };

    InstalledApplications() = delete;

    // A bundle identifier names a file and nothing else: not empty, no "/", "..", NUL, and no
    // leading ".".
    [[nodiscard]] static bool isValidBundleId(const QString& bundleId);

    [[nodiscard]] static std::expected<void, QString> install(const QString& root,
                                                              const Application& application);
    [[nodiscard]] static std::optional<Application> find(const QString& root,
                                                         const QString& bundleId);

    // Starts the application with `arguments` after its command, in a session of its own with
    // standard input and output on the null device, unless an instance already runs: then nothing
    // is started and the running instance is returned, as the system activates a running
    // application instead of starting a second one.
    [[nodiscard]] static std::expected<LaunchedApplication, LaunchError>
    launch(const QString& root, const QString& bundleId, const QStringList& arguments);

    // Asks every running instance to quit (SIGTERM); gives how many were asked.
    [[nodiscard]] static int quit(const QString& root, const QString& bundleId);

    // "application BUNDLE (NAME) running pids [1, 2]" or "... not running", one line per
    // installed application, or "applications none", for `wyndlark-sim show`.
    [[nodiscard]] static QStringList describe(const QString& root);
};

} // namespace wyndlark::platform
