/*
 * Runs the per-session monitors between start() and stop(): lid, power, brightness sampling,
 * network failover, browser scans and the agent idle watcher. Callbacks and spawned tasks guard on
 * a QPointer to `m_lifetime`, so they do nothing once the hub is destroyed. Lid and floor work is
 * serialized through their own task queues and abandoned through the shared session token that
 * stop() cancels. Results are mirrored into `m_status`, with journal-derived fields read from the
 * manager's state including owed edits.
 */
#include "ServiceHub.h"

#include "app/agents/TranscriptEvents.h"
#include "app/alerts/TmuxNudge.h"
#include "app/devices/UserIdleTime.h"
#include "app/keychain/KeychainQueue.h"
#include "app/network/CoreWLANHotspotJoiner.h"
#include "app/network/CoreWLANWiFiKicker.h"
#include "app/session/SessionManager.h"
#include "app/shell/bundle/AppBundle.h"
#include "app/shell/notifications/Notifier.h"
#include "runtime/Log.h"
#include "runtime/MainThread.h"
#include "runtime/Sleep.h"
#include "runtime/Spawn.h"
#include "runtime/posix/HomeFolder.h"

#include <utility>

namespace wyndlark {

// The lid notification source is left empty, so the lid monitor gets null. The idle-time reader
// captures `clock` by reference, so the clock must outlive the returned Platform.
ServiceHub::Platform ServiceHub::Platform::live(runtime::Clock& clock) {
    return Platform{
        &LidObserver::readClamshellState,
        {},
        &PowerMonitor::readBattery,
        DockerRule::liveProbe(),
        NetworkFailover::System::live(),
        [](QString interfaceName) { return NetworkFailover::preferredNetworks(interfaceName); },
        [&clock] { return userIdleSeconds(clock.now()); },
        runtime::posix::homeFolder(),
    };
}

// The freezer is built with the application's own identifier. The Docker rule freezes through that
// same freezer.
ServiceHub::ServiceHub(Parts parts, Platform platform)
    : m_parts(std::move(parts))
    , m_platform(std::move(platform))
    , m_freezer(m_parts.processControl, AppBundle::ownIdentifier())
    , m_docker(m_freezer, m_platform.dockerProbe)
    , m_lid(m_parts.clock, kLidDebounce, m_platform.readLid,
            m_platform.lidNotifications ? m_platform.lidNotifications() : nullptr)
    , m_power(m_parts.clock, m_platform.readBattery, kPowerRecheck)
    , m_sampler(m_parts.display, m_parts.keyboard, m_platform.idleSeconds, m_parts.clock,
                kMaxIdleForSample) {}

// Browser tasks are cancelled again after stop() because a relaunch can be registered while the
// hub is not running.
ServiceHub::~ServiceHub() {
    // The manager may be part way through its own destruction: the status falls back to a clean
    // journal instead of asking it.
    m_manager = nullptr;
    stop();
    cancelBrowserTasks();
}

// A second start while running is ignored. The config is read once here, and per-run status fields
// are reset before any monitor reports.
void ServiceHub::start(SessionManager& manager) {
    runtime::assertMainThread();
    if (m_running) {
        return;
    }
    m_running = true;
    m_manager = &manager;
    const Config config = manager.config();

    m_status.setLastGap(std::nullopt);
    m_status.setHotspotPasswordReport(std::nullopt);
    m_status.setRelaunchProblems({});

    // The system reveals Wi-Fi names only with Location allowed, and the failover needs the
    // hotspot's; the answer comes later through the permission's own callback.
    if (!config.hotspotSSID.trimmed().isEmpty()) {
        m_parts.locationPermission.requestWhenInUse();
    }
    // Only the live notifier is asked for authorization. A decorated notifier fails the cast and
    // is skipped.
    if (auto* live = dynamic_cast<Notifier*>(&m_parts.notifier)) {
        live->requestAuthorizationIfNeeded();
    }

    // A fresh token replaces the one the last stop() cancelled, so tasks of the earlier run stay
    // cancelled.
    m_sessionTasks = runtime::CancellationToken();
    m_session = std::make_shared<ManagerSession>(manager);
    m_lidActions = std::make_shared<LidActions>(m_session, m_freezer, m_docker, m_parts.audio,
                                                m_parts.display, m_parts.keyboard, &m_sampler);
    m_floors.emplace(m_session, m_parts.notifier, m_alerts);

    const QPointer<QObject> guard(&m_lifetime);
    manager.setWillEnableLowPower([this, guard] {
        if (guard) {
            sampleIfLidOpen();
        }
    });
    manager.setResyncAfterCommand([this, guard](bool replayLid) {
        if (guard) {
            resyncAfterCommand(replayLid);
        }
    });
    // The sampler takes the session view, and it is called only once that view exists.
    m_sampler.follow(m_session);

    m_lid.setOnChange([this, guard](bool closed) {
        if (guard) {
            lidChanged(closed);
        }
    });
    // The status reflects the lid right after start, and the first sample is taken immediately,
    // before the periodic timer begins.
    m_lid.start();
    m_status.setLidClosed(m_lid.isClosed());
    sampleIfLidOpen();
    scheduleSample();

    m_power.setOnChange([this, guard] {
        if (guard) {
            powerChanged();
        }
    });
    m_power.start();
    // The status is synced and the floor rules are weighed once with the initial readings, without
    // waiting for a power change.
    syncPower();
    powerChanged();

    const QPointer<SessionManager> weakManager(&manager);
    // The failover reads the config through a weak manager pointer and falls back to the defaults
    // once the manager is gone.
    m_network = makeFailover(std::make_unique<CoreWLANWiFiKicker>(m_parts.clock), m_alerts.get(),
                             m_platform.knownNetworks, [weakManager] {
                                 return weakManager ? weakManager->config() : Config();
                             });
    m_network->onRecovered = [this, guard](runtime::Seconds gap) {
        if (guard) {
            m_status.setLastGap(gap);
        }
    };
    m_network->onPasswordReport = [this,
                                   guard](const std::optional<HotspotPasswordReport>& report) {
        if (guard) {
            m_status.setHotspotPasswordReport(report);
        }
    };
    // Each run gets its own network token. The spawned start task checks afterwards whether its
    // session ended or it was replaced while starting.
    m_networkTask = runtime::CancellationToken();
    const QPointer<NetworkFailover> failover(m_network.get());
    (void)runtime::spawn([this, guard, failover, cancel = m_networkTask]() -> QCoro::Task<void> {
        if (!guard || !failover) {
            co_return;
        }
        auto starting = failover->start(cancel);
        co_await starting;
        // A failover whose session ended, or that a newer session replaced, while it was
        // starting must not go on watching.
        if (failover &&
            (cancel.isCancelled() || !guard || !m_running || m_network.get() != failover.data())) {
            failover->stop();
        }
    });

    // The initial browser scan is registered as a browser task, so stop() and the destructor can
    // cancel it before it runs.
    const runtime::CancellationToken scan;
    m_browserTasks.push_back(scan);
    (void)runtime::spawn([this, guard, scan]() -> QCoro::Task<void> {
        if (!guard || scan.isCancelled()) {
            co_return;
        }
        auto refreshing = refreshBrowsers();
        co_await refreshing;
    });

    // The agent watcher is set up from the current config, and then the journal-derived status is
    // published.
    agentModeChanged();
    syncState();
}

// Callbacks are cleared right after each monitor stops, so a late report reaches nothing. A stop
// while not running does nothing.
void ServiceHub::stop() {
    runtime::assertMainThread();
    if (!m_running) {
        return;
    }
    m_running = false;
    m_lid.stop();
    m_lid.setOnChange(nullptr);
    m_lastLidEvent.reset();
    m_power.stop();
    m_power.setOnChange(nullptr);
    cancelTimer(m_sampleTimer);
    cancelTimer(m_sampleAfterOpen);
    m_networkTask.cancel();
    // Queued lid and floor tasks still wait for their turn, find the token cancelled and end.
    m_sessionTasks.cancel();
    cancelBrowserTasks();
    if (m_network) {
        m_network->stop();
        m_network.reset();
    }
    m_status.setHotspotPasswordReport(std::nullopt);
    // Releasing these ends the hub's hold on them. Queued lid tasks keep their own copy of the
    // actions until they finish.
    m_lidActions.reset();
    m_floors.reset();
    if (m_agents) {
        m_agents->stop();
        m_agents.reset();
    }
    syncState();
}

// The last lid event and the status are recorded even without a session, so a later replay can use
// them.
void ServiceHub::lidChanged(bool closed) {
    m_lastLidEvent = closed;
    m_status.setLidClosed(closed);
    if (!m_lidActions) {
        return;
    }
    // Counted now, before the task is queued: a close sequence still running sees it and stops,
    // and a Docker check racing it is cut short instead of holding a quick reopen for its 5 s.
    const int event = m_lidActions->noteLidChange();
    const QPointer<QObject> guard(&m_lifetime);
    (void)runtime::spawn([this, guard, closed, event, actions = m_lidActions,
                          cancel = m_sessionTasks]() -> QCoro::Task<void> {
        if (!guard) {
            co_return;
        }
        // Lid tasks run one at a time in arrival order. Both checks, before and after the action,
        // drop work belonging to a stopped or replaced session.
        auto running =
            m_lidTasks.run([this, guard, closed, event, actions, cancel]() -> QCoro::Task<void> {
                if (!guard || !m_running || cancel.isCancelled()) {
                    co_return;
                }
                if (closed) {
                    auto closing = actions->onClose(event, cancel);
                    co_await closing;
                } else {
                    auto opening = actions->onOpen(cancel);
                    co_await opening;
                }
                if (!guard || !m_running || cancel.isCancelled()) {
                    co_return;
                }
                syncState();
                powerChanged();
                // Only an opening schedules the follow-up sample. A close leaves the periodic
                // sample to skip while the lid is closed.
                if (!closed) {
                    scheduleSampleAfterOpen();
                }
            });
        // The finished count rises even for tasks that returned early because their session was
        // cancelled.
        co_await running;
        if (guard) {
            ++m_lidEventsFinished;
        }
    });
}

// The status is synced even when no floor driver exists, which is the case before start and after
// stop.
void ServiceHub::powerChanged() {
    syncPower();
    if (!m_floors) {
        return;
    }
    // The copy shares the crossing and the cause of our Low Power Mode with the driver; the
    // readings are those of this moment, not of the moment the run gets its turn.
    FloorRuleDriver floors = *m_floors;
    const BatteryStatus battery = m_power.battery();
    const bool charging = m_power.isCharging();
    const platform::ThermalState thermal = m_power.thermalState();
    const bool lidClosed = m_status.lidClosed();
    const QPointer<QObject> guard(&m_lifetime);
    (void)runtime::spawn([this, guard, floors, battery, charging, thermal, lidClosed,
                          cancel = m_sessionTasks]() -> QCoro::Task<void> {
        if (!guard) {
            co_return;
        }
        // The lambda is mutable because running the floor rules works on the copied driver.
        auto running = m_floorTasks.run([guard, this, floors, battery, charging, thermal, lidClosed,
                                         cancel]() mutable -> QCoro::Task<void> {
            if (!guard || !m_running || cancel.isCancelled()) {
                co_return;
            }
            auto weighing = floors.run(battery, charging, thermal, lidClosed, cancel);
            co_await weighing;
            if (!guard || !m_running || cancel.isCancelled()) {
                co_return;
            }
            syncState();
        });
        co_await running;
    });
}

void ServiceHub::syncPower() {
    const BatteryStatus& battery = m_power.battery();
    const auto* percent = battery.as<BatteryStatus::Percent>();
    // A battery reading other than a percentage is shown as no percentage.
    m_status.setBatteryPercent(percent ? OptionalPercent(static_cast<int>(percent->value))
                                       : std::nullopt);
    m_status.setIsCharging(m_power.isCharging());
    m_status.setThermalState(m_power.thermalState());
}

// With no manager, during destruction or before start, the frozen count and Docker flag fall back
// to a clean journal: zero and false.
void ServiceHub::syncState() {
    const RuntimeState journal =
        m_manager ? m_manager->stateWithOwedEdits() : RuntimeState::clean();
    m_status.setFrozenCount(static_cast<int>(journal.frozenProcesses.size()));
    m_status.setDockerPaused(journal.dockerFrozen);
}

// Without a lid replay, only the floor rules run again. With one, the hub waits for the lid
// debounce to settle. If a lid event was delivered meanwhile, it is already being handled;
// otherwise the last event is replayed, or the lid state in the status if none arrived.
void ServiceHub::resyncAfterCommand(bool replayLid) {
    if (!replayLid) {
        powerChanged();
        return;
    }
    const QPointer<QObject> guard(&m_lifetime);
    m_lid.whenSettled([this, guard](bool delivered) {
        if (!guard || delivered || !m_running) {
            return;
        }
        lidChanged(m_lastLidEvent.value_or(m_status.lidClosed()));
    });
}

// Sampling is skipped while the hub is stopped or the lid is closed.
void ServiceHub::sampleIfLidOpen() {
    if (m_running && !m_status.lidClosed()) {
        (void)m_sampler.sample();
    }
}

// A repeating timer built from one-shots: each firing clears its id, samples, and reschedules only
// while running, so stop() ends the chain.
void ServiceHub::scheduleSample() {
    cancelTimer(m_sampleTimer);
    const QPointer<QObject> guard(&m_lifetime);
    m_sampleTimer = m_parts.clock.schedule(kSampleInterval, [this, guard] {
        if (!guard) {
            return;
        }
        m_sampleTimer.reset();
        sampleIfLidOpen();
        if (m_running) {
            scheduleSample();
        }
    });
}

// Each opening restarts this one-shot timer, so several quick openings produce one sample after
// the last.
void ServiceHub::scheduleSampleAfterOpen() {
    cancelTimer(m_sampleAfterOpen);
    const QPointer<QObject> guard(&m_lifetime);
    m_sampleAfterOpen = m_parts.clock.schedule(kSampleAfterOpen, [this, guard] {
        if (!guard) {
            return;
        }
        m_sampleAfterOpen.reset();
        sampleIfLidOpen();
    });
}

void ServiceHub::cancelTimer(std::optional<runtime::TimerId>& timer) {
    if (timer) {
        // The stored id is cleared before cancelling, so the member never holds a timer that was
        // already cancelled.
        m_parts.clock.cancel(*std::exchange(timer, std::nullopt));
    }
}

void ServiceHub::cancelBrowserTasks() {
    // The list is emptied as it is walked, so each token is cancelled once, and tasks added later
    // start a new list.
    for (const runtime::CancellationToken& task : std::exchange(m_browserTasks, {})) {
        task.cancel();
    }
}

// Turning the mode on while a watcher exists changes nothing. Turning it off stops the watcher and
// drops it. When the hub is stopped, this has no effect.
void ServiceHub::agentModeChanged() {
    if (!m_running || !m_manager) {
        return;
    }
    if (m_manager->config().endWhenAgentsIdle) {
        if (!m_agents) {
            m_agents = std::make_unique<AgentIdleWatcher>(
                m_session, m_parts.clock,
                std::make_unique<TranscriptEvents>(m_platform.home, m_parts.clock));
            m_agents->start();
        }
    } else if (m_agents) {
        m_agents->stop();
        m_agents.reset();
        Log::info(QStringLiteral("agent mode: off"));
    }
}

void ServiceHub::refreshInstant() {
    m_power.refresh();
    syncPower();
    // An unreadable lid leaves the last known state in the status.
    if (const std::optional<bool> closed = m_platform.readLid()) {
        m_status.setLidClosed(*closed);
    }
    syncState();
}

// Asks the session's failover when there is one. Otherwise a probe failover is built on first use,
// with a no-op kicker, no alerts and the default config, and it is kept for later calls.
QCoro::Task<std::optional<QString>> ServiceHub::currentSSID() {
    runtime::assertMainThread();
    QPointer<NetworkFailover> answering(m_network.get());
    if (!answering) {
        if (!m_ssidProbe) {
            m_ssidProbe = makeFailover(std::make_unique<NoWiFiKicker>(), nullptr,
                                       m_platform.knownNetworks, [] { return Config(); });
        }
        answering = m_ssidProbe.get();
    }
    auto asking = answering->currentSSID();
    co_return co_await asking;
}

QCoro::Task<void> ServiceHub::refreshBrowsers() {
    const QPointer<QObject> guard(&m_lifetime);
    BrowserThrottle& browser = m_parts.browser;
    auto scanning = browser.scan(currentConfig());
    const std::vector<BrowserStatus> statuses = co_await scanning;
    // The scan may outlast the hub, so the status is written only if the hub still exists.
    if (!guard) {
        co_return;
    }
    m_status.setBrowsers(statuses);
    m_status.setThrottledBrowsers(browser.throttledBrowsers());
}

// Each relaunch takes the next number and records it as the newest for its bundle. For example,
// relaunches numbered 3 and then 4 for one browser: when 3 finishes, the newest is 4, so its
// outcome is dropped. The caller's await covers the whole task, including the pause and the
// rescan.
QCoro::Task<void> ServiceHub::relaunchUnthrottled(ThrottledBrowser browser) {
    const runtime::CancellationToken cancel;
    m_browserTasks.push_back(cancel);
    const QPointer<QObject> guard(&m_lifetime);
    auto done = runtime::spawn([this, guard, browser, cancel]() -> QCoro::Task<void> {
        if (!guard) {
            co_return;
        }
        const int token = ++m_relaunchCount;
        m_newestRelaunch[browser.bundleId] = token;
        m_status.removeRelaunchProblem(browser.bundleId);
        auto relaunching = m_parts.browser.relaunchUnthrottled(browser.bundleId, cancel);
        const RelaunchOutcome outcome = co_await relaunching;
        if (!guard) {
            co_return;
        }
        if (cancel.isCancelled() || m_newestRelaunch[browser.bundleId] != token) {
            Log::info(QStringLiteral("relaunch of ") + browser.bundleId +
                      QStringLiteral(" outlived its session or a newer relaunch; its outcome is "
                                     "dropped"));
            co_return;
        }
        if (const std::optional<QString> text = outcome.explanation(browser.name)) {
            m_status.setRelaunchProblem(browser.bundleId, *text);
            m_parts.notifier.post(QStringLiteral("Browser not relaunched"), *text);
        }
        if (cancel.isCancelled()) {
            co_return;
        }
        // The pause gives the relaunched browser time to come up before the rescan. A cancelled
        // pause skips the rescan.
        auto pausing = runtime::sleep(m_parts.clock, kRescanAfterRelaunch, cancel);
        const bool slept = co_await pausing;
        if (!guard || !slept) {
            co_return;
        }
        auto refreshing = refreshBrowsers();
        co_await refreshing;
    });
    auto waiting = done.wait();
    co_await waiting;
}

void ServiceHub::hotspotPasswordChanged(const HotspotPasswordChange& change,
                                        const QString& configuredSSID) {
    // A password report is kept only if it still holds under the new password and configured
    // network. Otherwise it is cleared before the failover hears of the change.
    const OptionalHotspotPasswordReport& report = m_status.hotspotPasswordReport();
    if (!report || !report->stands(change, configuredSSID)) {
        m_status.setHotspotPasswordReport(std::nullopt);
    }
    if (m_network) {
        m_network->passwordChanged(change, configuredSSID);
    }
}

// Logs the lid, battery and thermal readings at launch, then probes the Wi-Fi name in the
// background. `m_startupProbeRunning` stays true until that probe answers while the hub still
// exists.
void ServiceHub::logStartupSnapshot() {
    if (const std::optional<bool> closed = m_platform.readLid()) {
        m_status.setLidClosed(*closed);
        Log::info(QStringLiteral("startup lid state ") +
                  (*closed ? QStringLiteral("closed") : QStringLiteral("open")));
    } else {
        Log::info(QStringLiteral("startup lid state unavailable"));
    }
    m_power.refresh();
    syncPower();
    Log::info(QStringLiteral("startup battery ") + PowerMonitor::describe(m_power.battery()));
    Log::info(QStringLiteral("startup thermal state ") +
              PowerMonitor::thermalName(m_status.thermalState()));
    const QPointer<QObject> guard(&m_lifetime);
    m_startupProbeRunning = true;
    (void)runtime::spawn([this, guard]() -> QCoro::Task<void> {
        if (!guard) {
            co_return;
        }
        auto asking = currentSSID();
        const std::optional<QString> ssid = co_await asking;
        if (guard) {
            m_status.setWifiSSID(ssid);
            m_startupProbeRunning = false;
        }
    });
}

// Every failover shares the hub's paths, keychain, notifier, clock and network system. Only the
// kicker, the alerts, the known-network reader and the config source differ between the session
// failover and the SSID probe.
std::unique_ptr<NetworkFailover>
ServiceHub::makeFailover(std::unique_ptr<WiFiKicking> kicker, PhoneAlerting* alerts,
                         NetworkFailover::KnownNetworks knownNetworks,
                         std::function<Config()> config) {
    return std::make_unique<NetworkFailover>(
        m_parts.paths, m_parts.keychain, KeychainQueue::shared(),
        TmuxNudge(TmuxNudge::liveRunner()), std::make_unique<CoreWLANHotspotJoiner>(),
        std::move(kicker), m_parts.notifier, alerts, std::nullopt, m_parts.clock,
        std::move(knownNetworks), std::move(config), m_platform.network);
}

// The defaults stand in whenever no manager is attached.
Config ServiceHub::currentConfig() const {
    return m_manager ? m_manager->config() : Config();
}

} // namespace wyndlark
