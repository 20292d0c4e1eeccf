/*
 * Reads the simulated workspace's documents under <root>/sim/workspace/: running.json lists
 * registered applications, narrowed here to those whose process still lives, and installed.json
 * maps bundle identifiers to bundle paths. Each call reads the document afresh through SimState
 * and keeps no state between calls; an empty root stands for platform::root().
 */
#include "platform/Workspace.h"

#include "platform/PlatformRoot.h"
#include "platform/SimState.h"
#include "runtime/posix/ProcessDescriptor.h"
#include "runtime/posix/UniqueFd.h"

#include <QJsonArray>
#include <csignal>

namespace wyndlark::platform {

// Entries that RunningApplication::fromJson rejects are skipped, so one malformed entry drops out
// instead of failing the whole list; a missing or non-array "applications" yields none.
std::vector<RunningApplication> Workspace::registered(const QJsonObject& document) {
    std::vector<RunningApplication> applications;
    for (const QJsonValue entry : document.value(QStringLiteral("applications")).toArray()) {
        if (auto application = RunningApplication::fromJson(entry.toObject())) {
            applications.push_back(std::move(*application));
        }
    }
    return applications;
}

std::expected<std::vector<RunningApplication>, QString>
Workspace::stillRunning(const QString& root) {
    const SimState state(QString::fromLatin1(kConcern), root.isEmpty() ? platform::root() : root);
    const auto document = state.read(QString::fromLatin1(kRunningDocument));
    if (!document) {
        return std::unexpected(document.error());
    }
    std::vector<RunningApplication> running;
    // A running document that does not exist yet counts as an empty object, so no application is
    // running.
    for (auto& application : registered(document->value_or(QJsonObject()))) {
        if (application.isStillRunning()) {
            running.push_back(std::move(application));
        }
    }
    return running;
}

std::vector<RunningApplication> Workspace::runningApplications(const QString& root) {
    // The read error is dropped here; callers that must tell a failed read from an empty workspace
    // use stillRunning.
    return stillRunning(root).value_or(std::vector<RunningApplication>());
}

std::optional<QString> Workspace::urlForApplication(const QString& bundleIdentifier,
                                                    const QString& root) {
    const SimState state(QString::fromLatin1(kConcern), root.isEmpty() ? platform::root() : root);
    const auto document = state.read(QString::fromLatin1(kInstalledDocument));
    // Nothing both when the read fails and when installed.json does not exist.
    if (!document || !*document) {
        return std::nullopt;
    }
    const QJsonValue entry =
        (*document)->value(QStringLiteral("applications")).toObject().value(bundleIdentifier);
    const QString path = entry.toObject().value(QString::fromLatin1(kPathKey)).toString();
    // An identifier absent from "applications", or an entry without a string "path", leaves the
    // path empty.
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

bool Workspace::terminate(const RunningApplication& application) {
    // Through a descriptor of the process, checked after it was opened: a signal sent by pid
    // could reach a stranger that took the pid in between.
    const UniqueFd process(runtime::posix::openProcessDescriptor(application.pid));
    return process.isValid() && application.isStillRunning() &&
           runtime::posix::signalThroughDescriptor(process.get(), SIGTERM) == 0;
}

} // namespace wyndlark::platform
