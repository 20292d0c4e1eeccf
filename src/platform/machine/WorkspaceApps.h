#pragma once

#include "platform/RunningApplication.h"

#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

namespace wyndlark::platform {

// The simulated machine's applications, as a person installs, launches and quits them. An
// application is a real process started detached from the caller, registered in the workspace
// with its bundle identifier, name, activation policy and start identity.
class WorkspaceApps {
public:
    WorkspaceApps() = delete;

    struct Installed {
        QString name;
        int activationPolicy = RunningApplication::kRegular;
        QStringList command; // program and arguments, never a shell text
        // Where the application's bundle lies; empty means <root>/Applications/<name>.app.
        QString path = {};
    };

    [[nodiscard]] static std::expected<void, QString>
    install(const QString& root, const QString& bundleId, const Installed& application);
    // Fails with a text for people when the installed applications cannot be read.
    [[nodiscard]] static std::expected<bool, QString> isInstalled(const QString& root,
                                                                  const QString& bundleId);
    // Starts the installed application with `arguments` after its command, unless an instance
    // already runs: then nothing is started and the running instance's pid is given, as the
    // system activates a running application instead of starting a second one. Two launches at
    // once never start two instances.
    [[nodiscard]] static std::expected<qint32, QString>
    launch(const QString& root, const QString& bundleId, const QStringList& arguments = {});
    // Starts `command` detached and registers it as a running application (Docker Desktop is
    // started this way with a command of its own).
    [[nodiscard]] static std::expected<qint32, QString>
    launchCommand(const QString& root, const std::optional<QString>& bundleId,
                  const Installed& application);
    // Asks every running instance of `bundleId` to quit (SIGTERM) and drops it from the
    // workspace; gives how many were asked.
    [[nodiscard]] static std::expected<int, QString> quit(const QString& root,
                                                          const QString& bundleId);
    // Ends every registered application for good (SIGCONT, then SIGKILL): a test's clean-up.
    static void killAll(const QString& root);

    // One line per running application: "app <bundle id> pid <pid> running|stopped". Fails when
    // the workspace cannot be read.
    [[nodiscard]] static std::expected<QStringList, QString> describe(const QString& root);
};

} // namespace wyndlark::platform
