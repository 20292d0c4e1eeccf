#pragma once

#include "app/ui/settings/network/NetworkProbes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace wyndlark {
class HotspotSecretStore;
class LocationPermission;
class SessionManager;
} // namespace wyndlark

namespace wyndlark::ui {

class ConfigEditor;
class HotspotPasswordEditor;
class HotspotPasswordRow;
class NetworkFollower;
class SettingsHub;
class SettingsNotice;
class SettingsStepper;

// The rows of the network failover section: the current Wi-Fi network with "Use this network",
// the hotspot's name and password, the fill from the keychain and its notice, a note on where the
// password is kept and what Location is for, Location, and the tmux nudges with their targets.
// Every row follows the configuration, the hub's status, Location and the password field; edits go
// through the form's edit path. While it shows it follows the Wi-Fi network (see NetworkFollower).
// Main thread.
class NetworkSection final : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        SessionManager& manager;
        ConfigEditor& editor;
        HotspotSecretStore& secrets;
        LocationPermission& location;
        SettingsHub* hub = nullptr;
        NetworkProbes probes;
        bool reduceMotion = false;
    };

    explicit NetworkSection(Inputs inputs, QWidget* parent = nullptr);
    ~NetworkSection() override;

    [[nodiscard]] HotspotPasswordEditor& password() const { return *m_password; }

    // Makes `name` the hotspot and fills its password from the keychain, also when it was
    // configured already.
    void useCurrentNetwork(const QString& name);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    [[nodiscard]] QWidget* currentNetworkRow();
    [[nodiscard]] QWidget* hotspotNameRow();
    [[nodiscard]] QWidget* keychainRow();
    [[nodiscard]] QWidget* locationBlock();
    [[nodiscard]] QWidget* nudgeRows();
    [[nodiscard]] QWidget* targetRows();
    [[nodiscard]] QLabel* caption(const QString& text);
    void refresh();
    void refreshTargets();
    void addTmuxTarget();

    SessionManager& m_manager;
    ConfigEditor& m_editor;
    LocationPermission& m_location;
    SettingsHub* m_hub;
    bool m_reduceMotion;
    std::unique_ptr<HotspotPasswordEditor> m_password;
    std::unique_ptr<NetworkFollower> m_follower;

    QWidget* m_currentRow = nullptr;
    QLabel* m_currentLabel = nullptr;
    QPushButton* m_useCurrent = nullptr;
    QLineEdit* m_hotspotName = nullptr;
    HotspotPasswordRow* m_passwordRow = nullptr;
    QWidget* m_keychainRow = nullptr;
    QPushButton* m_fill = nullptr;
    SettingsNotice* m_notice = nullptr;
    QLabel* m_locationLabel = nullptr;
    QPushButton* m_openLocation = nullptr;
    SettingsStepper* m_nudge = nullptr;
    QVBoxLayout* m_targets = nullptr;
    QStringList m_targetsShown;
    bool m_targetsBuilt = false;
    QLineEdit* m_newTarget = nullptr;
    QPushButton* m_addTarget = nullptr;
};

} // namespace wyndlark::ui
