#pragma once

#include "app/agents/AgentIdleWatcher.h"
#include "app/apps/BrowserThrottle.h"
#include "app/devices/AudioControlling.h"
#include "app/devices/BrightnessSampler.h"
#include "app/devices/DisplayDimming.h"
#include "app/devices/KeyboardBacklighting.h"
#include "app/keychain/HotspotPasswordChange.h"
#include "app/keychain/KeychainStoring.h"
#include "app/lid/ClamshellNotifications.h"
#include "app/lid/DockerRule.h"
#include "app/lid/Freezer.h"
#include "app/lid/LidActions.h"
#include "app/lid/LidObserver.h"
#include "app/network/LocationPermission.h"
#include "app/network/NetworkFailover.h"
#include "app/power/FloorRuleDriver.h"
#include "app/power/PowerMonitor.h"
#include "app/process/ProcessSignaling.h"
#include "app/session/Notifying.h"
#include "app/session/SessionServicing.h"
#include "app/shell/hub/ManagerSession.h"
#include "app/shell/status/SystemStatus.h"
#include "app/state/Paths.h"
#include "runtime/CancellationToken.h"
#include "runtime/Clock.h"
#include "runtime/SerialChain.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace wyndlark {

class SessionManager;

// The one object that owns the machine's monitors (lid observer, power monitor, brightness
// sampler, browser throttle, freezer, Docker rule) for the whole run, wires them to the session
// manager for the length of each session, and publishes what it learns in its SystemStatus.
//
// Idle after construction and after `stop()`; Running from `start()` to `stop()`. Each start
// builds the session's lid-close actions, floor rules, network failover, brightness timer and,
// with the agent-idle mode on, the idle watcher; `stop()` drops them. The three callbacks that
// `start()` installs in the manager stay after `stop()`: they then sample nothing and only bring
// the power values up to date.
//
// Ordering: every delivered lid change writes the status, counts the change in the lid actions
// (which interrupts a Docker check racing the previous change) and only then queues one lid task;
// every power change queues one floor task. Each chain runs first in, first out, a task starting
// only once the one before it has finished, its transaction included; a lid task ends by queueing
// a floor task, so the floor rules for a lid change see its actions done. `stop()` cancels both
// chains: a cancelled task still waits for its predecessor, then ends without acting. Browser
// scans and relaunches are not chained; a newer relaunch of a browser makes the older one's
// outcome stale.
//
// Main thread only: every method, callback and task runs there.
class ServiceHub final : public SessionServicing {
public:
    // What the hub reaches of the machine; `live()` for the application, stand-ins in tests.
    struct Platform {
        LidObserver::Read readLid;
        // The clamshell's messages; none means the system's.
        std::function<std::unique_ptr<ClamshellNotifications>()> lidNotifications;
        PowerMonitor::Reader readBattery;
        DockerRule::Probe dockerProbe;
        NetworkFailover::System network;
        // The networks the system saved for an interface (networksetup).
        NetworkFailover::KnownNetworks knownNetworks;
        // Seconds since the user's last input; callable from any thread.
        std::function<runtime::Seconds()> idleSeconds;
        // Where the coding agents keep their transcripts.
        QString home;

        [[nodiscard]] static Platform live(runtime::Clock& clock);
    };

    // The collaborators, borrowed unless held by a pointer; they must outlive the hub.
    struct Parts {
        Paths paths;
        Notifying& notifier;
        AudioControlling& audio;
        ProcessSignaling& processControl;
        DisplayDimming& display;
        KeyboardBacklighting& keyboard;
        std::shared_ptr<const KeychainStoring> keychain;
        LocationPermission& locationPermission;
        BrowserThrottle& browser;
        runtime::Clock& clock;
    };

    static constexpr runtime::Seconds kLidDebounce{2.0};
    static constexpr runtime::Seconds kPowerRecheck{30.0};
    static constexpr runtime::Seconds kMaxIdleForSample{30.0};
    // The brightness timer fires first this long after the start and then at this interval. The
    // live clock has no leeway to give; a wake-up every 30 s is cheap enough without one.
    static constexpr runtime::Seconds kSampleInterval{30.0};
    static constexpr runtime::Seconds kSampleAfterOpen{3.0};
    static constexpr runtime::Seconds kRescanAfterRelaunch{2.0};

    // Builds the long-lived services and starts nothing.
    ServiceHub(Parts parts, Platform platform);
    ~ServiceHub() override;
    ServiceHub(const ServiceHub&) = delete;
    ServiceHub& operator=(const ServiceHub&) = delete;

    [[nodiscard]] SystemStatus& status() { return m_status; }
    [[nodiscard]] LocationPermission& locationPermission() { return m_parts.locationPermission; }
    // Set once by the composition root after construction; the floor rules and the session's
    // failover raise through them.
    void setAlerts(std::shared_ptr<PhoneAlerting> alerts) { m_alerts = std::move(alerts); }

    // Wires and starts the session's services; ignored while running.
    void start(SessionManager& manager) override;
    // Undoes `start()`; ignored unless running.
    void stop() override;

    // Copies the power values into the status and, during a session, queues a floor run.
    void powerChanged();
    // Starts or stops the idle watcher after the agent-idle setting.
    void agentModeChanged();
    // Re-reads the power monitor and the clamshell now and brings the status in line.
    void refreshInstant();
    // The Wi-Fi network's name: the session's failover answers, or a probe kept for the run.
    [[nodiscard]] QCoro::Task<std::optional<QString>> currentSSID();
    // Scans the Chromium browsers and publishes what it found.
    [[nodiscard]] QCoro::Task<void> refreshBrowsers();
    // Relaunches one throttled browser without throttling; returns once its outcome is handled.
    [[nodiscard]] QCoro::Task<void> relaunchUnthrottled(ThrottledBrowser browser);
    // The settings saved or deleted the hotspot password.
    void hotspotPasswordChanged(const HotspotPasswordChange& change, const QString& configuredSSID);
    // Logs the lid, battery and thermal state at launch and fills the status; once, at launch.
    // The Wi-Fi name follows from a probe that runs on after it returns.
    void logStartupSnapshot();
    // The start-up snapshot's Wi-Fi probe has finished, or never started. A quit may come first:
    // the process waits for it after its event loop, so that no task is left suspended.
    [[nodiscard]] bool startupProbeDone() const { return !m_startupProbeRunning; }
    // How many lid changes have run their actions to the end, or were dropped: what follows an
    // open (the brightness sample) is timed from that end, not from the change.
    [[nodiscard]] int lidEventsFinishedForTesting() const { return m_lidEventsFinished; }

private:
    void lidChanged(bool closed);
    void syncState();
    void syncPower();
    void resyncAfterCommand(bool replayLid);
    void sampleIfLidOpen();
    void scheduleSample();
    void scheduleSampleAfterOpen();
    void cancelTimer(std::optional<runtime::TimerId>& timer);
    void cancelBrowserTasks();
    [[nodiscard]] std::unique_ptr<NetworkFailover>
    makeFailover(std::unique_ptr<WiFiKicking> kicker, PhoneAlerting* alerts,
                 NetworkFailover::KnownNetworks knownNetworks, std::function<Config()> config);
    [[nodiscard]] Config currentConfig() const;

    Parts m_parts;
    Platform m_platform;
    SystemStatus m_status;
    Freezer m_freezer;
    DockerRule m_docker;
    LidObserver m_lid;
    PowerMonitor m_power;
    BrightnessSampler m_sampler;
    std::shared_ptr<PhoneAlerting> m_alerts;

    QPointer<SessionManager> m_manager;
    std::shared_ptr<ManagerSession> m_session;
    std::shared_ptr<LidActions> m_lidActions;
    std::optional<FloorRuleDriver> m_floors;
    std::unique_ptr<AgentIdleWatcher> m_agents;
    std::unique_ptr<NetworkFailover> m_network;
    std::unique_ptr<NetworkFailover> m_ssidProbe;
    runtime::CancellationToken m_networkTask;
    // Cancels the session's lid and floor tasks.
    runtime::CancellationToken m_sessionTasks;
    runtime::SerialChain m_lidTasks;
    runtime::SerialChain m_floorTasks;
    std::vector<runtime::CancellationToken> m_browserTasks;
    int m_relaunchCount = 0;
    std::map<QString, int> m_newestRelaunch;
    std::optional<runtime::TimerId> m_sampleTimer;
    std::optional<runtime::TimerId> m_sampleAfterOpen;
    std::optional<bool> m_lastLidEvent;
    int m_lidEventsFinished = 0;
    bool m_running = false;

    // Last, so it goes first: callbacks and tasks that outlive the hub find it gone.
    QObject m_lifetime;
    bool m_startupProbeRunning = false;
};

} // namespace wyndlark
