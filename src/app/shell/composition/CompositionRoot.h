#pragma once

#include "app/alerts/MessagesAutomation.h"
#include "app/alerts/NetworkReachability.h"
#include "app/alerts/PhoneAlerts.h"
#include "app/apps/AppNapPreferencing.h"
#include "app/apps/BrowserThrottle.h"
#include "app/apps/CFAppNapPreferences.h"
#include "app/backstop/BackstopScheduling.h"
#include "app/backstop/CodeRequirementPin.h"
#include "app/backstop/LaunchdBackstop.h"
#include "app/devices/CoreAudioControl.h"
#include "app/devices/CoreBrightnessKeyboardBacklight.h"
#include "app/devices/DisplayServicesDimmer.h"
#include "app/network/LocationPermission.h"
#include "app/process/CancellableCommand.h"
#include "app/process/ProcessSignaling.h"
#include "app/process/SignalProcessControl.h"
#include "app/session/Notifying.h"
#include "app/session/SessionManager.h"
#include "app/shell/hub/ServiceHub.h"
#include "app/shell/notifications/Notifier.h"
#include "app/sleep/HelperAwareSleepGuard.h"
#include "app/sleep/PmsetSleepGuard.h"
#include "app/sleep/SMAppServiceHelperDaemon.h"
#include "app/sleep/SleepGuarding.h"
#include "app/sleep/XPCHelperTransport.h"
#include "app/state/ConfigFile.h"
#include "app/state/Paths.h"
#include "app/state/Store.h"
#include "runtime/Clock.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace wyndlark {

// The one place the session side of the application is assembled: the platform-facing services,
// the session manager over state.json and config.json as the launch reads them, the service hub
// with its monitors, and the phone alerts. It starts no session and changes no system setting; it
// writes only the application's own folders and config.json, and the only watchers it starts are
// the network reachability monitor and the output-device listener. Every object lives as long as
// the root. The headless harness builds the same graph, with decorators around the services it
// injects faults into. Main thread.
class CompositionRoot {
public:
    // Decorators a caller may put around the live services; each gets the live one, borrowed for
    // as long as the root lives. Absent: the live service itself.
    struct Wrappers {
        std::function<std::unique_ptr<SleepGuarding>(SleepGuarding&)> sleepGuard;
        std::function<std::unique_ptr<BackstopScheduling>(BackstopScheduling&)> backstop;
        std::function<std::unique_ptr<ProcessSignaling>(ProcessSignaling&)> processControl;
        std::function<std::unique_ptr<AppNapPreferencing>(AppNapPreferencing&)> appNap;
        std::function<std::unique_ptr<Notifying>(Notifying&)> notifier;
    };

    // `bundle` is the application bundle whose helper daemon and backstop script are used (the
    // running one by default).
    explicit CompositionRoot(Paths paths, Wrappers wrappers = {},
                             std::optional<QString> bundle = std::nullopt,
                             runtime::Clock& clock = runtime::Clock::live());
    ~CompositionRoot();
    CompositionRoot(const CompositionRoot&) = delete;
    CompositionRoot& operator=(const CompositionRoot&) = delete;

    [[nodiscard]] const Paths& paths() const { return m_paths; }
    [[nodiscard]] const Store& store() const { return m_store; }
    [[nodiscard]] runtime::Clock& clock() const { return m_clock; }
    [[nodiscard]] SessionManager& manager() { return *m_manager; }
    [[nodiscard]] const SessionManager& manager() const { return *m_manager; }
    [[nodiscard]] ServiceHub& hub() { return *m_hub; }
    [[nodiscard]] Notifying& notifier() { return *m_notifier; }
    [[nodiscard]] LocationPermission& locationPermission() { return m_location; }
    [[nodiscard]] PhoneAlerts& alerts() { return *m_alerts; }
    // The helper daemon's registration.
    [[nodiscard]] const SMAppServiceHelperDaemon& helperDaemon() const { return m_daemon; }
    [[nodiscard]] const CommandRunning& commandRunner() const { return m_runner; }
    // Where the application saves the configuration; it knows whether an unusable config.json is
    // still in place.
    [[nodiscard]] const ConfigFile& configFile() const { return *m_configFile; }

private:
    Paths m_paths;
    Store m_store;
    runtime::Clock& m_clock;
    Notifier m_liveNotifier;
    std::unique_ptr<Notifying> m_wrappedNotifier;
    Notifying* m_notifier;
    DisplayServicesDimmer m_display;
    CoreBrightnessKeyboardBacklight m_keyboard;
    NetworkReachability m_reachability;
    CancellableCommand m_runner;
    XPCHelperTransport m_transport;
    SMAppServiceHelperDaemon m_daemon;
    PmsetSleepGuard m_sudoers;
    HelperAwareSleepGuard m_liveSleepGuard;
    std::unique_ptr<SleepGuarding> m_wrappedSleepGuard;
    CodeRequirementPin m_pin;
    LaunchdBackstop m_liveBackstop;
    std::unique_ptr<BackstopScheduling> m_wrappedBackstop;
    SignalProcessControl m_liveProcessControl;
    std::unique_ptr<ProcessSignaling> m_wrappedProcessControl;
    CoreAudioControl m_audio;
    CFAppNapPreferences m_liveAppNap;
    std::unique_ptr<AppNapPreferencing> m_wrappedAppNap;
    std::optional<ConfigFile> m_configFile;
    // What the hub borrows, before the manager that owns the hub, so that it goes after it.
    LocationPermission m_location;
    SignalProcessControl m_hubProcessControl;
    std::unique_ptr<ProcessSignaling> m_hubWrappedProcessControl;
    CoreAudioControl m_hubAudio;
    BrowserThrottle m_browser;
    MessagesAutomation m_messages;
    std::shared_ptr<PhoneAlerts> m_alerts;
    std::unique_ptr<SessionManager> m_manager;
    ServiceHub* m_hub = nullptr;
};

} // namespace wyndlark
