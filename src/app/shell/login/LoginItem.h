#pragma once

#include "app/sleep/LoginItemServicing.h"
#include "app/state/Config.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace wyndlark {

// Launch at login: the registration lives in the system, the user's wish in the configuration
// (launchAtLogin, with launchAtLoginInstall, the install the registration was made for), and the
// two drift apart: the user removes the item in System Settings, and every install brings a copy
// with a new signature. The item publishes the registration's status, registers and unregisters
// on request, and heals the configuration once at launch. The callers save the configuration
// when a call reports that it changed. Main thread.
class LoginItem final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)

public:
    // Reads the status once now. `install` is the running copy's InstallIdentity.
    LoginItem(std::unique_ptr<LoginItemServicing> service, QString install,
              QObject* parent = nullptr);
    ~LoginItem() override;

    // The status last read from the system; statusChanged() follows each change of it. (Not a Qt
    // property: the status has no default value for the meta-type system to make.)
    [[nodiscard]] const LoginItemStatus& status() const { return m_status; }
    // The last failed register or unregister, cleared by the next success.
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const QString& install() const { return m_install; }

    // The system's Login Items settings, where the user approves an item that waits for it.
    void openSystemSettingsLoginItems() const { m_service->openSystemSettingsLoginItems(); }
    // Reads the status again, as after the application becomes active.
    void refresh();
    // Registers (`enabled`) or unregisters, and records it in `config`; true when `config` changed.
    // A failure leaves `config` as it was.
    [[nodiscard]] bool set(bool enabled, Config& config);
    // Reconciles `config` with the system once at launch; true when `config` changed.
    [[nodiscard]] bool healAtLaunch(Config& config);

signals:
    void statusChanged();
    void errorChanged();

private:
    [[nodiscard]] bool isRegistered() const;
    void setError(std::optional<QString> error);
    [[nodiscard]] bool registerAtLaunch(Config& config);

    std::unique_ptr<LoginItemServicing> m_service;
    QString m_install;
    LoginItemStatus m_status;
    std::optional<QString> m_error;
};

} // namespace wyndlark
