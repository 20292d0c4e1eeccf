#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace wyndlark {

class AppUpdater;
class ConfigFile;
class HotspotSecretStore;
class LocationPermission;
class LoginItem;
class PhoneAlerts;
class ServiceHub;
class SessionManager;
class StatusSource;
class SetupAssistant;
class UpdateCoordinator;

// A window the application shows on demand (the setup assistant, the settings).
class ShellWindow {
public:
    virtual ~ShellWindow() = default;
    // Creates the window on first use and brings it to the front.
    virtual void show() = 0;
    virtual void close() = 0;
};

// What the views are made over: the models they read and the application's actions they call.
struct ShellViewInputs {
    SessionManager& manager;
    StatusSource& status;
    SetupAssistant& setup;
    UpdateCoordinator& updates;
    // Where the settings' edits are saved.
    const ConfigFile& configFile;
    ServiceHub& hub;
    // The hotspot's password, for the network it is asked about at each operation.
    HotspotSecretStore& secrets;
    LocationPermission& location;
    LoginItem& loginItem;
    AppUpdater& updater;
    // The phone alerts: the settings send their test and show their status.
    PhoneAlerts& alerts;
    std::function<void()> showSettings;
    std::function<void()> showSetup;
    // The user finished the setup assistant.
    std::function<void()> finishSetup;
};

// The views the application object shows: the status item with its panel, and the setup and
// settings windows. Each may be absent; showing an absent window does nothing.
struct ShellViewSet {
    std::unique_ptr<QObject> statusItem;
    std::unique_ptr<ShellWindow> setupWindow;
    std::unique_ptr<ShellWindow> settingsWindow;
};

// The one seam through which the application object gets its views. Main thread.
class ShellViews {
public:
    virtual ~ShellViews() = default;
    [[nodiscard]] virtual ShellViewSet make(const ShellViewInputs& inputs) = 0;
};

// Views that are not there yet: no status item, no windows.
class NoShellViews final : public ShellViews {
public:
    [[nodiscard]] ShellViewSet make(const ShellViewInputs&) override { return {}; }
};

} // namespace wyndlark
