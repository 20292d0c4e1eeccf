/*
 * Keeps two workspace documents for the simulated machine: the installed applications, keyed by
 * bundle identifier, and the running ones, a list of registered processes. install writes the
 * first document. launch reads an installed entry and hands it to start, which, as for
 * launchCommand, starts a detached process and registers it inside SimState::update on the running
 * document. quit and killAll end registered processes and prune or remove the running document,
 * and describe reports what still runs. Each rewrite of the running list also drops entries whose
 * processes have died.
 */
#include "platform/machine/WorkspaceApps.h"

#include "platform/KernelProcess.h"
#include "platform/SimState.h"
#include "platform/Workspace.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <csignal>
#include <unistd.h>

namespace wyndlark::platform {

namespace {

// Both documents live under the concern Workspace::kConcern of the state at root.
SimState workspace(const QString& root) {
    return SimState(QString::fromLatin1(Workspace::kConcern), root);
}

const QString kApplications = QStringLiteral("applications");

// Any value other than regular or accessory is stored as "prohibited".
QString policyName(int policy) {
    switch (policy) {
    case RunningApplication::kRegular:
        return QStringLiteral("regular");
    case RunningApplication::kAccessory:
        return QStringLiteral("accessory");
    default:
        return QStringLiteral("prohibited");
    }
}

// The reverse mapping falls back to regular, so a missing or unknown name launches as a regular
// application.
int policyFromName(const QString& name) {
    if (name == u"accessory") {
        return RunningApplication::kAccessory;
    }
    if (name == u"prohibited") {
        return RunningApplication::kProhibited;
    }
    return RunningApplication::kRegular;
}

// Gives an error when the document cannot be read, an empty optional when the document or the
// bundle's entry is absent, and the entry otherwise. Missing fields read as empty strings, an
// empty command and the regular policy.
std::expected<std::optional<WorkspaceApps::Installed>, QString>
installedApp(const QString& root, const QString& bundleId) {
    const auto document = workspace(root).read(QString::fromLatin1(Workspace::kInstalledDocument));
    if (!document) {
        return std::unexpected(document.error());
    }
    const QJsonObject all = document->value_or(QJsonObject()).value(kApplications).toObject();
    if (!all.contains(bundleId)) {
        return std::optional<WorkspaceApps::Installed>();
    }
    const QJsonObject entry = all.value(bundleId).toObject();
    WorkspaceApps::Installed application;
    application.name = entry.value(QStringLiteral("name")).toString();
    application.activationPolicy =
        policyFromName(entry.value(QStringLiteral("activationPolicy")).toString());
    for (const QJsonValue part : entry.value(QStringLiteral("command")).toArray()) {
        application.command << part.toString();
    }
    application.path = entry.value(QString::fromLatin1(Workspace::kPathKey)).toString();
    return application;
}

// The document with the applications that still run, so that dead ones never pile up.
QJsonArray stillRunning(const QJsonObject& document) {
    // Rebuilds the list from scratch, keeping only entries whose process still runs.
    QJsonArray kept;
    for (const auto& application : Workspace::registered(document)) {
        if (application.isStillRunning()) {
            kept.append(application.toJson());
        }
    }
    return kept;
}

// Starts `application` detached and registers it, all under the lock of the running document, so
// that a second launch waits and then finds the first instance (`reuseRunning`) or registers
// beside it.
std::expected<qint32, QString> start(const QString& root, const std::optional<QString>& bundleId,
                                     const WorkspaceApps::Installed& application,
                                     bool reuseRunning) {
    // An empty command is refused before the running document is touched.
    if (application.command.isEmpty()) {
        return std::unexpected(QStringLiteral("no command to launch"));
    }
    // A placeholder that each path through the callback overwrites, with a pid or a specific
    // error.
    std::expected<qint32, QString> outcome = std::unexpected(QString());
    const auto stored = workspace(root).update(
        QString::fromLatin1(Workspace::kRunningDocument), [&](QJsonObject& document) {
            // Only launch asks for reuse. A live instance with the same identifier ends the
            // callback with its pid, and nothing is started.
            if (reuseRunning) {
                for (const auto& running : Workspace::registered(document)) {
                    if (running.bundleIdentifier == bundleId && running.isStillRunning()) {
                        outcome = running.pid;
                        return false;
                    }
                }
            }
            QProcess process;
            process.setProgram(application.command.front());
            process.setArguments(application.command.mid(1));
            // Detached, and holding none of the caller's pipes: the caller may be waiting for
            // their end.
            process.setStandardInputFile(QProcess::nullDevice());
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(QProcess::nullDevice());
            qint64 started = 0;
            // A pid of zero or less also counts as a failed start.
            if (!process.startDetached(&started) || started <= 0) {
                outcome = std::unexpected(QStringLiteral("could not start ") +
                                          application.command.front());
                return false;
            }
            const auto pid = static_cast<qint32>(started);
            // Reading the process right after the start confirms it is alive and gives the start
            // ticks that, with the boot id, are recorded as its start identity.
            const auto row = KernelProcess::read(pid);
            if (!row) {
                outcome = std::unexpected(application.command.front() +
                                          QStringLiteral(" exited at once"));
                return false;
            }
            RunningApplication running;
            running.pid = pid;
            running.bundleIdentifier = bundleId;
            if (!application.name.isEmpty()) {
                running.localizedName = application.name;
            }
            running.activationPolicy = application.activationPolicy;
            running.startTicks = row->startTicks;
            running.bootId = KernelProcess::bootId();
            // The new entry is appended to the pruned list, so each launch also sweeps out dead
            // instances.
            QJsonArray applications = stillRunning(document);
            applications.append(running.toJson());
            document.insert(kApplications, applications);
            outcome = pid;
            return true;
        });
    // When storing fails and outcome holds a pid, that pid is killed so a started process is not
    // left running unregistered.
    if (!stored) {
        if (outcome) {
            ::kill(*outcome, SIGKILL);
        }
        return std::unexpected(stored.error());
    }
    return outcome;
}

} // namespace

// Installing under a bundle identifier that already exists replaces its entry.
std::expected<void, QString> WorkspaceApps::install(const QString& root, const QString& bundleId,
                                                    const Installed& application) {
    if (bundleId.isEmpty() || application.command.isEmpty()) {
        return std::unexpected(QStringLiteral("an application needs a bundle identifier and a "
                                              "command"));
    }
    return workspace(root).update(
        QString::fromLatin1(Workspace::kInstalledDocument), [&](QJsonObject& document) {
            QJsonObject all = document.value(kApplications).toObject();
            // An empty path is filled in at install time: the name "Notes" under root "/r" is
            // stored as "/r/Applications/Notes.app".
            all.insert(
                bundleId,
                QJsonObject{
                    {QStringLiteral("name"), application.name},
                    {QString::fromLatin1(Workspace::kPathKey),
                     application.path.isEmpty() ? root + QStringLiteral("/Applications/") +
                                                      application.name + QStringLiteral(".app")
                                                : application.path},
                    {QStringLiteral("activationPolicy"), policyName(application.activationPolicy)},
                    {QStringLiteral("command"), QJsonArray::fromStringList(application.command)},
                });
            document.insert(kApplications, all);
            return true;
        });
}

std::expected<bool, QString> WorkspaceApps::isInstalled(const QString& root,
                                                        const QString& bundleId) {
    const auto application = installedApp(root, bundleId);
    if (!application) {
        return std::unexpected(application.error());
    }
    return application->has_value();
}

std::expected<qint32, QString> WorkspaceApps::launch(const QString& root, const QString& bundleId,
                                                     const QStringList& arguments) {
    // The extra arguments go after the installed command: the command "/bin/app -x" with "a.txt"
    // runs "/bin/app -x a.txt".
    auto application = installedApp(root, bundleId);
    if (!application) {
        return std::unexpected(application.error());
    }
    if (!*application) {
        return std::unexpected(bundleId + QStringLiteral(" is not installed"));
    }
    (*application)->command += arguments;
    return start(root, bundleId, **application, true);
}

std::expected<qint32, QString> WorkspaceApps::launchCommand(const QString& root,
                                                            const std::optional<QString>& bundleId,
                                                            const Installed& application) {
    // No reuse here: each call starts a new process, even when one with the same identifier
    // already runs.
    return start(root, bundleId, application, false);
}

std::expected<int, QString> WorkspaceApps::quit(const QString& root, const QString& bundleId) {
    int asked = 0;
    const auto stored = workspace(root).update(
        QString::fromLatin1(Workspace::kRunningDocument), [&](QJsonObject& document) {
            // Entries for bundleId are dropped whether or not terminate succeeded, and dead
            // entries of any identifier are dropped too; only the count shows how many were asked.
            QJsonArray kept;
            for (const auto& application : Workspace::registered(document)) {
                if (!application.isStillRunning()) {
                    continue;
                }
                if (application.bundleIdentifier == bundleId) {
                    asked += Workspace::terminate(application) ? 1 : 0;
                    continue;
                }
                kept.append(application.toJson());
            }
            document.insert(kApplications, kept);
            return true;
        });
    if (!stored) {
        return std::unexpected(stored.error());
    }
    return asked;
}

void WorkspaceApps::killAll(const QString& root) {
    const auto state = workspace(root);
    // A workspace that cannot be read names nobody to kill.
    const auto document = state.read(QString::fromLatin1(Workspace::kRunningDocument));
    // A read error and an absent document both give an empty object, so nothing is killed.
    for (const auto& application :
         Workspace::registered(document.value_or(std::nullopt).value_or(QJsonObject()))) {
        if (!application.isStillRunning()) {
            continue;
        }
        // The application's whole process group: a detached launch gives it a session of its own.
        const pid_t group = ::getpgid(application.pid);
        // A negative pid signals the whole group. When the group is 0 or 1, is the caller's own
        // group, or getpgid fails, only the pid itself is signalled.
        const pid_t target = group > 1 && group != ::getpgrp() ? -group : application.pid;
        ::kill(target, SIGCONT);
        ::kill(target, SIGKILL);
    }
    (void)state.remove(QString::fromLatin1(Workspace::kRunningDocument));
}

// Takes its list from Workspace::stillRunning, so dead entries never appear. Kernel state 'T'
// reads as stopped, and a process whose row cannot be read is shown as running.
std::expected<QStringList, QString> WorkspaceApps::describe(const QString& root) {
    const auto running = Workspace::stillRunning(root);
    if (!running) {
        return std::unexpected(running.error());
    }
    QStringList lines;
    for (const auto& application : *running) {
        const auto row = KernelProcess::read(application.pid);
        lines << QStringLiteral("app %1 pid %2 %3")
                     .arg(application.bundleIdentifier.value_or(QStringLiteral("(none)")))
                     .arg(application.pid)
                     .arg(row && row->state == 'T' ? QStringLiteral("stopped")
                                                   : QStringLiteral("running"));
    }
    // An empty list becomes the single line "apps none", so the output is never blank.
    if (lines.isEmpty()) {
        lines << QStringLiteral("apps none");
    }
    return lines;
}

} // namespace wyndlark::platform
