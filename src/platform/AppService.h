#pragma once

#include "platform/ServiceManagementError.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <expected>
#include <optional>

namespace wyndlark::platform {

// The simulated service management: registers an application's launchd daemon, found by the name
// of its property list in the bundle's Contents/Library/LaunchDaemons, or the application itself
// as a login item (its main-application service, keyed by its bundle's path), and reports their
// state. The machine keeps the registrations in <root>/sim/service-management.json, so every read
// sees what the user (or a test) changed since:
//   {"approvalRequired": true,                  registering waits for the user's approval
//    "deny": ["register", "unregister"],        those operations fail
//    "daemons": {"<plist name>": {"status": 1, "bundle": "...", "plist": "..."}},
//    "mainApps": {"<bundle path>": {"status": 1}},
//    "loginItemsSettingsOpened": 2}
class AppService {
public:
    // The raw states, as the framework numbers them; a stored state outside them is passed on.
    enum RawStatus : std::int64_t {
        notRegistered = 0,
        enabled = 1,
        requiresApproval = 2,
        notFound = 3,
    };

    // The daemon that `plistName` describes in the bundle at `bundle`, on the current machine.
    [[nodiscard]] static AppService daemon(QString plistName, QString bundle);
    AppService(QString root, QString plistName, QString bundle);
    // The application at `bundle` itself, started at login, on the machine at `root`
    // (platform::root() by default).
    [[nodiscard]] static AppService mainApp(QString bundle, QString root = {});

    // Not found while the machine's registrations cannot be read.
    [[nodiscard]] std::int64_t status() const;
    // Registers the daemon: enabled at once, or waiting for approval when the machine asks for
    // it. Registering what is already registered changes nothing.
    [[nodiscard]] std::expected<void, ServiceManagementError> registerService() const;
    [[nodiscard]] std::expected<void, ServiceManagementError> unregisterService() const;

    // Asks the system to open its Login Items settings; the machine counts the requests.
    static void openSystemSettingsLoginItems();

    // The machine's side, for wyndlark-sim and tests.
    [[nodiscard]] static QString stateFile(const QString& root);
    // The state stored for `plistName`, absent when nothing is registered under it. Fails with a
    // text for people when the registrations cannot be read.
    [[nodiscard]] static std::expected<std::optional<std::int64_t>, QString>
    storedStatus(const QString& root, const QString& plistName);
    // Stores a raw state as the system would report it (absent: not registered).
    static bool setStoredStatus(const QString& root, const QString& plistName,
                                std::optional<std::int64_t> status);
    static bool setApprovalRequired(const QString& root, bool required);
    // The user approves a daemon that waits for approval.
    static bool approve(const QString& root, const QString& plistName);
    // The same for login items, by bundle path; `mainAppBundles` lists those registered in any
    // state.
    [[nodiscard]] static std::expected<std::optional<std::int64_t>, QString>
    storedMainAppStatus(const QString& root, const QString& bundle);
    static bool setStoredMainAppStatus(const QString& root, const QString& bundle,
                                       std::optional<std::int64_t> status);
    static bool approveMainApp(const QString& root, const QString& bundle);
    [[nodiscard]] static std::expected<QStringList, QString> mainAppBundles(const QString& root);
    // Makes "register" or "unregister" fail (or succeed again).
    static bool setDenied(const QString& root, const QString& operation, bool denied);
    [[nodiscard]] static std::expected<int, QString> loginItemsSettingsOpened(const QString& root);
    // The registration of this build's helper daemon, for `wyndlark-sim show`: "not registered",
    // "enabled", "waiting for approval", "not found" or "status <n>".
    [[nodiscard]] static std::expected<QString, QString> describeHelper(const QString& root);

private:
    enum class Kind { daemon, mainApp };

    AppService(Kind kind, QString root, QString key, QString bundle);

    [[nodiscard]] QString plistPath() const;
    [[nodiscard]] const QString& section() const;

    Kind m_kind;
    QString m_root;
    // The plist name of a daemon, the bundle path of a main application.
    QString m_key;
    QString m_bundle;
};

} // namespace wyndlark::platform
