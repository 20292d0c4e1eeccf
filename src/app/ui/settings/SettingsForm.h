#pragma once

#include "app/alerts/AppleIDHandle.h"
#include "app/alerts/AutomationPermission.h"
#include "app/shell/bundle/AppBuild.h"
#include "app/sleep/HelperTransport.h"
#include "app/sleep/LoginItemServicing.h"
#include "app/state/Config.h"
#include "app/ui/settings/ConfigEditor.h"
#include "app/ui/settings/network/NetworkProbes.h"

#include <QLabel>
#include <QScrollArea>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace wyndlark {
class HotspotSecretStore;
class LocationPermission;
class LoginItem;
class PhoneAlerts;
class SessionManager;
class ConfigFile;
namespace platform {
class WorkspaceNotifications;
}
} // namespace wyndlark

namespace wyndlark::ui {

class BundleListEditor;
class NetworkSection;
class SettingsHub;
class SettingsUpdates;

// What the settings form edits and calls.
struct SettingsFormInputs {
    SessionManager& manager;
    // Where the edits are saved.
    const ConfigFile& configFile;
    LoginItem& loginItem;
    // The hotspot's password, for the network configured at each operation.
    HotspotSecretStore& secrets;
    LocationPermission& location;
    // The service hub's actions; absent without a hub.
    SettingsHub* hub = nullptr;
    // Reduce Motion as it is when the form is built; the form does not follow it.
    bool reduceMotion = false;
    // What the network section asks of the machine; absent: the machine's own.
    std::optional<NetworkProbes> network = std::nullopt;
    // The phone alerts, whose test the form sends and whose status it shows; absent without them.
    PhoneAlerts* alerts = nullptr;
    // The Apple ID address the Mac knows, offered as the alerts' address.
    std::function<std::optional<QString>()> detectHandle = [] {
        return AppleIDHandle::detectAt(AppleIDHandle::accountsPlist());
    };
    // Whether macOS lets the application control Messages; blocks, so it runs on a worker.
    std::function<AutomationStatus(bool ask)> checkAutomation = AutomationPermission::check;
    // The updater and the update coordinator; absent: no update framework.
    SettingsUpdates* updates = nullptr;
    // Reopens the setup assistant; absent: no button for it.
    std::function<void()> openSetup = {};
    // The helper daemon's client and registration, for its removal; absent: the live ones.
    std::shared_ptr<const HelperTransport> helperTransport = {};
    std::shared_ptr<const LoginItemServicing> helperRegistration = {};
    // The running build as people read it.
    QString buildLabel = AppBuild::current().label();
};

// The settings form: a header, then one section per concern, each a header, rows and a footer,
// 520 wide. Every control shows the session manager's configuration and follows its changes (a
// control is rewritten only when what it shows differs); only the user's own actions edit, each
// through the one edit path, so showing a value never saves. Main thread.
class SettingsForm final : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int kWidth = 520;
    static constexpr int kMinimumHeight = 560;
    static constexpr int kIdealHeight = 720;

    explicit SettingsForm(SettingsFormInputs inputs, QWidget* parent = nullptr);
    ~SettingsForm() override;

    [[nodiscard]] QSize sizeHint() const override { return {kWidth, kIdealHeight}; }

    // The "Would freeze now" line as shown.
    [[nodiscard]] QString wouldFreezeText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] QWidget* header();
    [[nodiscard]] QWidget* sessionSection();
    [[nodiscard]] QWidget* lidSection();
    [[nodiscard]] QWidget* agentSection();
    [[nodiscard]] QWidget* powerSection();
    [[nodiscard]] QWidget* networkSection(const SettingsFormInputs& inputs);
    [[nodiscard]] QWidget* phoneAlertsSection(const SettingsFormInputs& inputs);
    [[nodiscard]] QWidget* appSection(const SettingsFormInputs& inputs);

    // A section: its header, the rows, and a footer when there is one.
    [[nodiscard]] QWidget* section(const QString& title, const QString& footer,
                                   const std::vector<QWidget*>& rows);
    // A switch over one Bool field.
    [[nodiscard]] QWidget* toggle(const QString& label, bool Config::*field);
    // A secondary text under a control.
    [[nodiscard]] QWidget* note(const QString& text);
    [[nodiscard]] BundleListEditor* bundleList(const QString& title, QStringList Config::*field);
    // Runs `refresh` now and after every change of the configuration.
    void follow(std::function<void()> refresh);

    void configChanged();
    void refreshWouldFreeze();

    SessionManager& m_manager;
    LoginItem& m_loginItem;
    SettingsHub* m_hub;
    bool m_reduceMotion;
    ConfigEditor m_editor;
    std::unique_ptr<platform::WorkspaceNotifications> m_workspace;
    std::vector<std::function<void()>> m_refreshers;
    std::vector<BundleListEditor*> m_lists;
    // What the change hooks last saw: they fire on a change, never for the first value.
    Config m_seen;
    QStringList m_wouldFreeze;
    // The chips as last built: their lengths and the default among them.
    std::optional<std::pair<std::vector<double>, double>> m_chipsShown;
    QLabel* m_wouldFreezeLine = nullptr;
    NetworkSection* m_network = nullptr;
};

} // namespace wyndlark::ui
