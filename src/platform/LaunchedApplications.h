#pragma once

#include "platform/LaunchedApplication.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace wyndlark::platform {

// The applications running in the simulated machine, as the workspace lists them: the least the
// browser relief needs (list, tell a terminated one, ask one to quit). Real processes; a record
// whose process has ended, or whose pid now names another process, is not listed. Any thread.
class LaunchedApplications {
public:
    LaunchedApplications() = delete;

    [[nodiscard]] static QString folder(const QString& root);
    // The running applications in the order they were launched.
    [[nodiscard]] static std::vector<LaunchedApplication> running();
    // True once the application's process has ended (a zombie has ended) or its pid names
    // another process.
    [[nodiscard]] static bool isTerminated(const LaunchedApplication& application);
    // Asks the application to quit, as a person choosing Quit does: SIGTERM, never SIGKILL, and
    // only while the pid still names it. False when it was not sent.
    static bool terminate(const LaunchedApplication& application);

    // The process's start in clock ticks after boot; absent when it has ended or cannot be read.
    [[nodiscard]] static std::optional<std::uint64_t> startTicksOf(qint32 pid);
};

} // namespace wyndlark::platform
