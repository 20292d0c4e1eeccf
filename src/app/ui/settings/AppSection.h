#pragma once

#include "app/ui/settings/HelperRemovalModel.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace wyndlark {
class LoginItem;
class SessionManager;
} // namespace wyndlark

namespace wyndlark::ui {

class ConfigEditor;
class HelperRemovalRow;
class LimeSwitch;
class SettingsUpdates;

// What the app section reads and calls.
struct AppSectionInputs {
    SessionManager& manager;
    ConfigEditor& editor;
    LoginItem& loginItem;
    // The updater and the update coordinator; absent: no update framework.
    SettingsUpdates* updates = nullptr;
    // Reopens the setup assistant; absent: no button for it.
    std::function<void()> openSetup = {};
    std::unique_ptr<HelperRemovalModel> removal;
    // Where config.json is, and the running build as people read it.
    QString configPath;
    QString buildLabel;
    bool reduceMotion = false;
};

// The rows of the app section: launch at login with the note on its registration, the setup
// assistant, the helper's removal, where config.json is, the running build, and the update check.
// The switch shows what macOS reports of the login item, not what the configuration wishes. Main
// thread.
class AppSection final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kTitle = "App";

    explicit AppSection(AppSectionInputs inputs, QWidget* parent = nullptr);
    ~AppSection() override;

private:
    void refreshLogin();
    void refreshUpdates();
    void checkForUpdates();

    SessionManager& m_manager;
    ConfigEditor& m_editor;
    LoginItem& m_loginItem;
    QPointer<SettingsUpdates> m_updates;
    LimeSwitch* m_launchAtLogin = nullptr;
    QLabel* m_loginNote = nullptr;
    QWidget* m_approval = nullptr;
    HelperRemovalRow* m_removal = nullptr;
    QLabel* m_pending = nullptr;
    QPushButton* m_check = nullptr;
    QLabel* m_updateNote = nullptr;
};

} // namespace wyndlark::ui
