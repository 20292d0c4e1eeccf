#pragma once

#include "platform/RunningApplication.h"

#include <QString>
#include <expected>
#include <optional>
#include <vector>

namespace wyndlark::platform {

// The running applications of the simulated machine's workspace: real processes that
// `wyndlark-sim app launch` or the `open` stand-in started and registered in
// <root>/sim/workspace/. Applications whose process has died, or whose pid now names another
// process, are not reported. Any thread.
class Workspace {
public:
    Workspace() = delete;

    static constexpr const char* kConcern = "workspace";
    static constexpr const char* kRunningDocument = "running.json";
    static constexpr const char* kInstalledDocument = "installed.json";
    // An installed application's entry: where its bundle lies.
    static constexpr const char* kPathKey = "path";

    // In the order they were launched; none while the workspace cannot be read (the system's list
    // cannot fail). `root` is the platform root (platform::root() by default).
    [[nodiscard]] static std::vector<RunningApplication>
    runningApplications(const QString& root = {});
    // The same, failing with a text for people when the workspace cannot be read.
    [[nodiscard]] static std::expected<std::vector<RunningApplication>, QString>
    stillRunning(const QString& root);

    // Where the application installed with that identifier lies, as the workspace finds it;
    // nothing when none is installed or the workspace cannot be read.
    [[nodiscard]] static std::optional<QString> urlForApplication(const QString& bundleIdentifier,
                                                                  const QString& root = {});

    // Asks the application to quit, politely: SIGTERM, never SIGKILL, and only while its pid is
    // proven to be the application still. False when it no longer runs or the signal failed.
    [[nodiscard]] static bool terminate(const RunningApplication& application);

    // Every registered application in the document, whether or not it still runs.
    [[nodiscard]] static std::vector<RunningApplication> registered(const QJsonObject& document);
};

} // namespace wyndlark::platform
