/*
 * While the Wi-Fi path is down, tries to join the configured phone hotspot and turns Wi-Fi off and
 * on once the outage lasts; when the path returns, logs the gap to handoffs.log, nudges tmux panes
 * and notifies. Path updates are posted to the main thread and run as tracked tasks through
 * process, which feeds a FailoverMachine and applies its outputs: retry timers, recovery or a
 * hotspot step. Most awaits are followed by checks of m_epoch, bumped by stop, and m_outage,
 * bumped by each recovery, so stale work drops itself. Password problems reach onPasswordReport, a
 * notification and phone alerts.
 */
#include "app/network/NetworkFailover.h"

#include "app/keychain/KeychainHotspotSecretStore.h"
#include "app/network/CoreWLANHotspotJoiner.h"
#include "app/network/HardwarePortsParser.h"
#include "app/state/OwnerOnly.h"
#include "runtime/Log.h"
#include "runtime/MainThread.h"
#include "runtime/Spawn.h"

#include <QPointer>
#include <algorithm>

namespace wyndlark {

namespace {

// An absolute path, so the tool run does not depend on the search path.
const QString kNetworksetup = QStringLiteral("/usr/sbin/networksetup");

// English is the only language shipped: each text is its own key.
QString paneCount(int nudged) {
    // One gives "1 tmux pane", three give "3 tmux panes", and zero gives "0 tmux panes".
    return nudged == 1 ? QStringLiteral("1 tmux pane")
                       : QString::number(nudged) + QStringLiteral(" tmux panes");
}

// Without a way to ask, no network counts as known.
QCoro::Task<std::optional<QStringList>> noKnownNetworks(QString) {
    co_return std::nullopt;
}

} // namespace

NetworkFailover::System NetworkFailover::System::live() {
    // The live system: the path monitor, CoreWLAN's name of the current network and the real shell
    // runner.
    return System{WiFiPathMonitoring::live(), &CoreWLANHotspotJoiner::currentNetworkName,
                  liveShellRunner()};
}

// keychainQueue, notifier and clock are held by reference and must outlive this object. An empty
// knownNetworks falls back to one that returns nothing, so macKnows then answers false.
NetworkFailover::NetworkFailover(Paths paths, std::shared_ptr<const KeychainStoring> keychain,
                                 KeychainQueue& keychainQueue, TmuxNudge nudge,
                                 std::unique_ptr<HotspotJoining> hotspotJoiner,
                                 std::unique_ptr<WiFiKicking> wifiKicker, Notifying& notifier,
                                 PhoneAlerting* alerts, std::optional<QString> wifiInterface,
                                 runtime::Clock& clock, KnownNetworks knownNetworks,
                                 std::function<Config()> config, System system, QObject* parent)
    : QObject(parent)
    , m_wifiInterface(std::move(wifiInterface))
    , m_paths(std::move(paths))
    , m_keychain(std::move(keychain))
    , m_keychainQueue(keychainQueue)
    , m_nudge(std::move(nudge))
    , m_hotspotJoiner(std::move(hotspotJoiner))
    , m_wifiKicker(std::move(wifiKicker))
    , m_notifier(notifier)
    , m_alerts(alerts)
    , m_config(std::move(config))
    , m_clock(clock)
    , m_knownNetworks(knownNetworks ? std::move(knownNetworks) : KnownNetworks(noKnownNetworks))
    , m_system(std::move(system)) {}

// Owners stop the object first; what still runs finds it gone at its next check.
NetworkFailover::~NetworkFailover() {
    // A pending retry timer is cancelled; a callback already posted finds its QPointer null.
    if (m_retryTimer) {
        m_clock.cancel(*m_retryTimer);
    }
}

// --- Life cycle -------------------------------------------------------------------------------

QCoro::Task<void> NetworkFailover::start(runtime::CancellationToken cancel) {
    runtime::assertMainThread();
    // Each coroutine here holds a QPointer so that after an await it can tell whether the object
    // was destroyed meanwhile.
    const QPointer<NetworkFailover> self(this);
    // Already running: a second start does nothing.
    if (m_monitor) {
        co_return;
    }
    // Remembered so that a stop during the interface lookup is noticed.
    const auto epoch = m_epoch;
    auto resolving = resolveInterface();
    co_await resolving;
    // A second start that overtook this one has started already.
    if (!self || cancel.isCancelled() || m_epoch != epoch || m_monitor) {
        co_return;
    }
    installMonitor();
    Log::info(QStringLiteral("network failover started (wifi ") +
              m_wifiInterface.value_or(QStringLiteral("unresolved")) + u')');
    (void)track([self](Token token) -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        auto prefetch = self->prefetchPassword(token);
        co_await prefetch;
    });
}

void NetworkFailover::stop() {
    runtime::assertMainThread();
    if (m_monitor) {
        // Once m_monitor is reset, updates this monitor already posted fail the check in
        // installMonitor's lambda.
        m_monitor->cancel();
        m_monitor.reset();
    }
    cancelTimer();
    // Every tracked task's token is cancelled. The map is emptied first, so tasks that end later
    // find their entries already gone.
    for (const auto& [id, token] : std::exchange(m_inflight, {})) {
        token.cancel();
    }
    // Bumping both counters makes every suspended task drop its results at its next check. The
    // machine, report, notified set, session password and last kick go back to their starting
    // state, so a later start begins fresh.
    ++m_epoch;
    ++m_outage;
    m_machine = FailoverMachine();
    setPasswordReport(std::nullopt);
    m_notifiedThisOutage.clear();
    m_sessionPassword.reset();
    m_lastKick.reset();
}

void NetworkFailover::installMonitor() {
    // Each monitor gets a new id, so late updates from a replaced monitor are ignored.
    const auto id = ++m_monitorId;
    const QPointer<NetworkFailover> self(this);
    m_monitor = m_system.pathMonitors([self, id](bool satisfied) {
        // Posted so the object's state is touched only on the main thread, whatever thread the
        // monitor calls from.
        runtime::postToMainThread([self, id, satisfied] {
            // Updates of a monitor that was stopped or replaced are not this object's business.
            if (!self || !self->m_monitor || self->m_monitorId != id) {
                return;
            }
            self->handlePath(satisfied);
        });
    });
    // Started after the assignment, so even an update that comes at once finds m_monitor and its
    // id in place.
    m_monitor->start();
}

// Posted, never started at once: a task that finished at once would remove its entry before it
// was made.
runtime::Completion<void> NetworkFailover::track(Work work) {
    // Ids only grow, so a later task never reuses an id.
    const auto id = ++m_nextTask;
    const Token token;
    m_inflight.emplace(id, token);
    ++m_running;
    const QPointer<NetworkFailover> self(this);
    // stop cancels the running work through the copy of the token kept in m_inflight.
    return runtime::spawn([self, id, token, work = std::move(work)]() -> QCoro::Task<void> {
        auto running = work(token);
        co_await running;
        // If the object is gone, so is its map, and nothing is erased.
        if (self) {
            self->m_inflight.erase(id);
            --self->m_running;
        }
    });
}

// --- Path and timer -------------------------------------------------------------------------

void NetworkFailover::handlePath(bool satisfied) {
    const QPointer<NetworkFailover> self(this);
    (void)track([self, satisfied](Token token) -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        auto processing = self->process(satisfied, token);
        co_await processing;
    });
}

QCoro::Task<void> NetworkFailover::process(bool satisfied, Token token) {
    const QPointer<NetworkFailover> self(this);
    if (token.isCancelled()) {
        co_return;
    }
    // One timestamp for the whole step, handed to the machine.
    const runtime::WallTime now = m_clock.now();
    if (!satisfied) {
        // An empty output list means the machine wants nothing done, and nothing is logged.
        auto outputs = m_machine.pathUnsatisfied(now);
        if (!outputs.empty()) {
            Log::info(QStringLiteral("wifi path unsatisfied"));
            auto applying = apply(std::move(outputs), token);
            co_await applying;
        }
        co_return;
    }
    const auto outputs = m_machine.pathSatisfied(now);
    std::optional<FailoverMachine::Recovered> recovery;
    if (!outputs.empty()) {
        // The first output of a satisfied path is read as Recovered, which carries the outage
        // start and the gap.
        recovery = std::get<FailoverMachine::Recovered>(outputs.front());
        // In the same step as the news that Wi-Fi is back: a new outage that begins while the
        // hotspot flag is refreshed below must keep its own retry timer.
        beginRecovery();
    }
    // Taken before the refresh, so a stop during it cancels the recovery report.
    const auto epoch = m_epoch;
    // The hotspot flag matters only to phone alerts, so without them no network name is asked for.
    if (m_alerts) {
        auto refreshing = refreshOnHotspot();
        co_await refreshing;
        if (!self) {
            co_return;
        }
    }
    // A satisfied update with no recovery only refreshed the flag.
    if (!recovery) {
        co_return;
    }
    if (token.isCancelled() || m_epoch != epoch) {
        Log::info(QStringLiteral("network failover: dropping queued outputs after stop"));
        co_return;
    }
    auto reporting = recovered(recovery->start, recovery->gap, token);
    co_await reporting;
}

QCoro::Task<void> NetworkFailover::apply(std::vector<FailoverMachine::Output> outputs,
                                         Token token) {
    const QPointer<NetworkFailover> self(this);
    // Fixed once for the whole batch: a stop or a recovery while an earlier output awaits drops
    // every later one.
    const auto epoch = m_epoch;
    const auto outage = m_outage;
    for (const auto& output : outputs) {
        if (!self) {
            co_return;
        }
        if (token.isCancelled() || m_epoch != epoch) {
            Log::info(QStringLiteral("network failover: dropping queued outputs after stop"));
            co_return;
        }
        if (m_outage != outage) {
            Log::info(QStringLiteral("network failover: dropping queued outputs after recovery"));
            co_return;
        }
        // A new retry replaces any pending timer.
        if (const auto* retry = std::get_if<FailoverMachine::ScheduleRetry>(&output)) {
            cancelTimer();
            schedule(retry->after);
        } else if (const auto* recovery = std::get_if<FailoverMachine::Recovered>(&output)) {
            beginRecovery();
            auto reporting = recovered(recovery->start, recovery->gap, token);
            co_await reporting;
        } else {
            // Any other output is a hotspot step: a join, or else a Wi-Fi kick.
            auto step = hotspotStep(token);
            co_await step;
        }
    }
}

void NetworkFailover::cancelTimer() {
    if (m_retryTimer) {
        m_clock.cancel(*m_retryTimer);
        m_retryTimer.reset();
    }
    // Bumped even when no timer exists, so a callback already posted to the main thread sees a
    // newer generation and does nothing.
    ++m_generation;
}

void NetworkFailover::schedule(runtime::Seconds after) {
    // Example: cancelTimer leaves generation 4 and this timer takes 5; a later cancelTimer makes
    // it 6, and this callback, still carrying 5, is ignored.
    const auto generation = ++m_generation;
    const QPointer<NetworkFailover> self(this);
    m_retryTimer = m_clock.schedule(after, [self, generation] {
        runtime::postToMainThread([self, generation] {
            if (self && self->m_generation == generation) {
                (void)self->fireTimer();
            }
        });
    });
}

runtime::Completion<void> NetworkFailover::fireTimer() {
    runtime::assertMainThread();
    // It has fired: nothing to cancel any more.
    m_retryTimer.reset();
    // The machine answers with outputs for the moment the timer fired, and they are applied as a
    // tracked task, like a path update.
    auto outputs = m_machine.timerFired(m_clock.now());
    const QPointer<NetworkFailover> self(this);
    return track([self, outputs = std::move(outputs)](Token token) -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        auto applying = self->apply(outputs, token);
        co_await applying;
    });
}

// --- Recovery -------------------------------------------------------------------------------

void NetworkFailover::beginRecovery() {
    // First: every older piece of work still waiting drops itself.
    ++m_outage;
    // Also voids a timer callback already posted.
    cancelTimer();
    // A new outage may notify again about the same hotspot.
    m_notifiedThisOutage.clear();
    m_lastKick.reset();
}

QCoro::Task<void> NetworkFailover::recovered(runtime::WallTime start, runtime::Seconds gap,
                                             Token token) {
    const QPointer<NetworkFailover> self(this);
    const auto epoch = m_epoch;
    // The end is the time of reporting; the gap comes from the machine.
    const runtime::WallTime end = m_clock.now();
    m_lastGap = gap;
    appendHandoff(FailoverMachine::logLine(start, end, gap));
    const QString gapText = FailoverMachine::humanGap(gap);
    Log::info(QStringLiteral("wifi path satisfied after ") + gapText);
    const Config config = m_config();
    // Short gaps are only logged. Example: with a nudgeThreshold of 30 seconds, a 12 second gap
    // skips both the nudge and the notification.
    if (gap.count() >= config.nudgeThreshold) {
        // Copies: the owner drops this object right after stopping it, and the panes already
        // typed into must still be told of once the nudge returns.
        const TmuxNudge nudge = m_nudge;
        Notifying& notifier = m_notifier;
        auto nudging = nudge.nudge(
            config.tmuxTargets, config.tmuxNudgePressesEnter,
            [self, epoch] { return self && self->m_epoch == epoch; }, token);
        const int nudged = co_await nudging;
        const bool stopped = !self || m_epoch != epoch;
        if (stopped) {
            Log::info(QStringLiteral("network failover stopped during recovery; ") +
                      QString::number(nudged) +
                      QStringLiteral(" tmux pane(s) had already been nudged"));
        }
        // A stop still notifies when panes were typed into, so the user learns of them; with none
        // it stays silent.
        if (!stopped || nudged > 0) {
            notifier.post(QStringLiteral("Network recovered"),
                          QStringLiteral("Network was down ") + gapText +
                              QStringLiteral(". Nudged ") + paneCount(nudged) +
                              QStringLiteral(". Check GUI agents."));
        }
        if (stopped) {
            co_return;
        }
    }
    if (m_epoch != epoch) {
        co_return;
    }
    // self is checked after the callback because the object may be gone once it returns.
    if (onRecovered) {
        onRecovered(gap);
    }
    if (!self) {
        co_return;
    }
    // Queued phone alerts hear that the network is back only when some are waiting.
    if (m_alerts && m_alerts->hasQueued()) {
        m_alerts->networkReturned();
    }
}

void NetworkFailover::appendHandoff(const QString& line) {
    // Appended with a size limit of kHandoffLogMaxBytes; a failure is only logged and does not
    // stop the recovery.
    const auto appended = OwnerOnly::appendToLog(
        line + u'\n', m_paths.logs + QStringLiteral("/handoffs.log"), kHandoffLogMaxBytes);
    if (!appended) {
        Log::error(QStringLiteral("handoffs.log: ") + appended.error().description());
    }
}

// --- Wi-Fi names --------------------------------------------------------------------------

QCoro::Task<void> NetworkFailover::resolveInterface() {
    const QPointer<NetworkFailover> self(this);
    // Already known: given to the constructor or found earlier.
    if (m_wifiInterface) {
        co_return;
    }
    // A copy: the runner must outlive its run even if this object goes.
    const ShellRunner run = m_system.run;
    auto listing = run(kNetworksetup, {QStringLiteral("-listallhardwareports")}, kCommandTimeout);
    const auto result = co_await listing;
    if (!self) {
        co_return;
    }
    if (!result) {
        Log::error(QStringLiteral("listallhardwareports failed: ") + result.error().description());
        co_return;
    }
    if (const auto found = HardwarePortsParser::wifiInterface(result->standardOutput)) {
        // Checked again: another lookup running at the same time may have set it during the await,
        // and the first one found is kept.
        if (!m_wifiInterface) {
            m_wifiInterface = found;
            Log::info(QStringLiteral("wifi interface ") + *found);
        }
    } else {
        Log::error(
            QStringLiteral("could not find a Wi-Fi port in networksetup -listallhardwareports"));
    }
}

QCoro::Task<std::optional<QString>> NetworkFailover::currentSSID() {
    runtime::assertMainThread();
    const QPointer<NetworkFailover> self(this);
    // Resolved on demand when the lookup at start found nothing.
    if (!m_wifiInterface) {
        auto resolving = resolveInterface();
        co_await resolving;
        if (!self || !m_wifiInterface) {
            co_return std::nullopt;
        }
    }
    const QString device = *m_wifiInterface;
    // The system hides the name without Location authorization; networksetup does not.
    if (QString name = m_system.networkName(device); !name.isEmpty()) {
        co_return name;
    }
    const ShellRunner run = m_system.run;
    auto asking =
        run(kNetworksetup, {QStringLiteral("-getairportnetwork"), device}, kCommandTimeout);
    const auto result = co_await asking;
    if (!result) {
        Log::error(QStringLiteral("getairportnetwork failed: ") + result.error().description());
        co_return std::nullopt;
    }
    // The exit status is not checked here; the parser gets the output either way.
    co_return HardwarePortsParser::currentNetwork(result->standardOutput);
}

QCoro::Task<std::optional<QStringList>> NetworkFailover::preferredNetworks(QString interfaceName,
                                                                           ShellRunner run) {
    // Returns absent when the tool could not run, otherwise the parser's list.
    auto listing =
        run(kNetworksetup, {QStringLiteral("-listpreferredwirelessnetworks"), interfaceName},
            kCommandTimeout);
    const auto result = co_await listing;
    if (!result) {
        Log::error(QStringLiteral("listpreferredwirelessnetworks failed: ") +
                   result.error().description());
        co_return std::nullopt;
    }
    co_return HardwarePortsParser::preferredNetworks(result->standardOutput);
}

void NetworkFailover::setPasswordReport(std::optional<HotspotPasswordReport> report) {
    // Equal reports are skipped, so onPasswordReport fires only on a change, including one to or
    // from absent.
    if (report == m_passwordReport) {
        return;
    }
    m_passwordReport = std::move(report);
    if (onPasswordReport) {
        onPasswordReport(m_passwordReport);
    }
}

// --- The hotspot ----------------------------------------------------------------------------

QString NetworkFailover::configuredSSID() const {
    // Read from the config on every call, so a change in the settings shows at the next check.
    return m_config().hotspotSSID.trimmed();
}

QCoro::Task<NetworkFailover::KeychainRead> NetworkFailover::readHotspotPassword(QString ssid) {
    // The keychain call runs on the keychain queue. The job holds the shared store and its own
    // copies of service and name, not this object.
    auto read =
        m_keychainQueue.run([keychain = m_keychain, service = KeychainHotspotSecretStore::service(),
                             ssid] { return KeychainRead{keychain->get(service, ssid)}; });
    co_return co_await read;
}

namespace {

// The problem of a read that gave no password: no item, or the store's own account of why not.
HotspotPasswordProblem problemOf(const std::expected<std::optional<QString>, KeychainError>& read) {
    // A failed read carries its own problem; a successful read with no value means no item.
    if (!read) {
        return read.error().problem();
    }
    return HotspotPasswordProblem::Missing{};
}

} // namespace

QCoro::Task<void> NetworkFailover::prefetchPassword(Token token) {
    const QPointer<NetworkFailover> self(this);
    // No hotspot configured: nothing to prefetch or report.
    const QString ssid = configuredSSID();
    if (ssid.isEmpty()) {
        co_return;
    }
    const auto epoch = m_epoch;
    auto reading = readHotspotPassword(ssid);
    const KeychainRead read = co_await reading;
    // A stop or a change of hotspot during the read makes its result stale.
    if (!self || token.isCancelled() || m_epoch != epoch || configuredSSID() != ssid) {
        co_return;
    }
    // outcome holds whether the read succeeded, and *outcome the optional password.
    if (read.outcome && *read.outcome) {
        m_sessionPassword = SessionPassword{ssid, **read.outcome};
        setPasswordReport(std::nullopt);
        co_return;
    }
    const HotspotPasswordProblem problem = problemOf(read.outcome);
    // Before reporting, asks whether macOS itself knows the network, since the join can then use
    // its own password.
    auto asking = macKnows(ssid);
    const bool known = co_await asking;
    // The hotspot may have been changed in the settings meanwhile too.
    if (!self || token.isCancelled() || m_epoch != epoch || configuredSSID() != ssid) {
        co_return;
    }
    if (known) {
        Log::info(QStringLiteral("hotspot ") + ssid + QStringLiteral(": no password readable in ") +
                  QStringLiteral("Wyndlark (") + problem.explanation() +
                  QStringLiteral("); macOS knows the network and joins with its own"));
        setPasswordReport(std::nullopt);
        co_return;
    }
    Log::error(QStringLiteral("hotspot password at session start: ") + problem.explanation());
    // Reported and notified, but not added to m_notifiedThisOutage, so the first outage still
    // notifies.
    setPasswordReport(HotspotPasswordReport{ssid, problem});
    m_notifier.post(QStringLiteral("Hotspot backup not ready"), problem.explanation());
}

QCoro::Task<void> NetworkFailover::refreshOnHotspot() {
    const QPointer<NetworkFailover> self(this);
    const QString ssid = configuredSSID();
    if (ssid.isEmpty()) {
        // With no hotspot configured the flag is cleared at once.
        m_onHotspot = false;
        co_return;
    }
    auto asking = currentSSID();
    const auto current = co_await asking;
    if (self) {
        // Example: configured "Phone" and current "Phone" set the flag; an absent current name
        // clears it.
        m_onHotspot = current == ssid;
    }
}

QCoro::Task<void> NetworkFailover::hotspotStep(Token token) {
    const QPointer<NetworkFailover> self(this);
    if (m_alerts) {
        // Raised before any await; with a hotspot configured but the Mac not on it, no alert is
        // raised here.
        if (configuredSSID().isEmpty()) {
            m_alerts->raise(PhoneAlertKind::networkLostNoHotspot, std::nullopt,
                            m_machine.outageStart());
        } else if (m_onHotspot) {
            // The Wi-Fi that was lost was the hotspot itself.
            m_alerts->raise(PhoneAlertKind::hotspotLost, std::nullopt, m_machine.outageStart());
        }
    }
    const auto epoch = m_epoch;
    const auto outage = m_outage;
    auto attempt = attemptHotspotJoin(token);
    const bool joined = co_await attempt;
    // A kick follows only a failed join with nothing changed meanwhile; a joined hotspot needs
    // none.
    if (!self || joined || token.isCancelled() || m_epoch != epoch || m_outage != outage) {
        co_return;
    }
    auto kicking = kickIfDue(token);
    co_await kicking;
}

QCoro::Task<bool> NetworkFailover::attemptHotspotJoin(Token token) {
    const QPointer<NetworkFailover> self(this);
    const QString ssid = configuredSSID();
    if (ssid.isEmpty()) {
        Log::info(QStringLiteral("hotspot join skipped: no hotspotSSID configured"));
        co_return false;
    }
    if (!m_wifiInterface) {
        Log::error(QStringLiteral("hotspot join skipped: no Wi-Fi interface"));
        co_return false;
    }
    const auto epoch = m_epoch;
    const auto outage = m_outage;
    const QString device = *m_wifiInterface;
    auto reading = readHotspotPassword(ssid);
    const KeychainRead read = co_await reading;
    if (!self || token.isCancelled() || m_epoch != epoch) {
        Log::info(
            QStringLiteral("hotspot join dropped: the session ended during the keychain read"));
        co_return false;
    }
    if (m_outage != outage) {
        Log::info(QStringLiteral("hotspot join dropped: Wi-Fi recovered during the keychain read"));
        co_return false;
    }
    if (configuredSSID() != ssid) {
        Log::info(QStringLiteral(
            "hotspot join dropped: the hotspot SSID changed during the keychain read"));
        co_return false;
    }
    // A fresh read also refreshes the session copy and clears any report.
    if (read.outcome && *read.outcome) {
        m_sessionPassword = SessionPassword{ssid, **read.outcome};
        setPasswordReport(std::nullopt);
        auto joining = join(ssid, **read.outcome, device);
        co_return co_await joining;
    }
    const HotspotPasswordProblem problem = problemOf(read.outcome);
    // A deleted password is never used again: only an item that exists but cannot be read now
    // falls back to the copy read earlier.
    if (!problem.as<HotspotPasswordProblem::Missing>() && m_sessionPassword &&
        m_sessionPassword->ssid == ssid) {
        Log::info(QStringLiteral("hotspot password read failed now (") + problem.explanation() +
                  QStringLiteral("); using the one read earlier in this session"));
        auto joining = join(ssid, m_sessionPassword->password, device);
        co_return co_await joining;
    }
    auto asking = macKnows(ssid);
    const bool known = co_await asking;
    // Whichever the answer, it is stale once the session ended, Wi-Fi came back or the hotspot
    // changed: no report, notification or alert for an outage that is over.
    if (!self || token.isCancelled() || m_epoch != epoch || m_outage != outage ||
        configuredSSID() != ssid) {
        co_return false;
    }
    // Neither a password nor a known network: report and give up this attempt.
    if (!known) {
        report(problem, ssid);
        co_return false;
    }
    Log::info(QStringLiteral("hotspot ") + ssid +
              QStringLiteral(": joining with the password macOS keeps"));
    setPasswordReport(std::nullopt);
    // No password given: the joiner uses the one macOS keeps.
    auto joining = join(ssid, std::nullopt, device);
    co_return co_await joining;
}

QCoro::Task<bool> NetworkFailover::join(QString ssid, std::optional<QString> password,
                                        QString interfaceName) {
    // joins() gives the attempt number shown in the log.
    Log::info(QStringLiteral("joining hotspot ") + ssid + QStringLiteral(" on ") + interfaceName +
              QStringLiteral(" (attempt ") + QString::number(m_machine.joins()) + u')');
    auto joining = m_hotspotJoiner->join(ssid, std::move(password), interfaceName);
    const auto joined = co_await joining;
    // Nothing of this object is touched after the join.
    if (!joined) {
        Log::error(QStringLiteral("CoreWLAN hotspot join failed: ") + joined.error().description());
        co_return false;
    }
    // Success carrying false means the scan did not find the network; it is returned as false,
    // like a failure.
    if (!*joined) {
        Log::error(QStringLiteral("CoreWLAN scan found no network for hotspot ") + ssid +
                   QStringLiteral("; retrying with backoff"));
    }
    co_return *joined;
}

QCoro::Task<bool> NetworkFailover::macKnows(QString ssid) {
    const QPointer<NetworkFailover> self(this);
    if (!m_wifiInterface) {
        auto resolving = resolveInterface();
        co_await resolving;
        if (!self || !m_wifiInterface) {
            co_return false;
        }
    }
    // Copied so the function outlives the call even if this object goes.
    const KnownNetworks known = m_knownNetworks;
    auto listing = known(*m_wifiInterface);
    const auto networks = co_await listing;
    // Each entry is trimmed before comparing, as ssid already is; an absent list counts as not
    // known.
    const bool found =
        networks && std::any_of(networks->begin(), networks->end(),
                                [&](const QString& entry) { return entry.trimmed() == ssid; });
    co_return found;
}

QCoro::Task<void> NetworkFailover::kickIfDue(Token token) {
    const QPointer<NetworkFailover> self(this);
    // No interface or no outage in progress: nothing to kick.
    if (!m_wifiInterface || !m_machine.outageStart()) {
        co_return;
    }
    const runtime::WallTime now = m_clock.now();
    // Both waits must have passed: the outage is at least kKickAfterOutage old and the last kick
    // at least kKickInterval ago. With an interval of 120 seconds, a kick at 70 seconds allows the
    // next from 190.
    if (now - *m_machine.outageStart() < kKickAfterOutage ||
        (m_lastKick && now - *m_lastKick < kKickInterval)) {
        co_return;
    }
    // Set first and kept if the cycle fails: the next one still waits its interval.
    m_lastKick = now;
    Log::info(QStringLiteral(
        "network failover: turning Wi-Fi off and on so macOS rejoins a known network"));
    auto kicking = m_wifiKicker->kick(*m_wifiInterface, token);
    const auto kicked = co_await kicking;
    // A failure is only logged; the outage goes on and a later step may kick again.
    if (!kicked) {
        Log::error(QStringLiteral("Wi-Fi off and on failed: ") + kicked.error().description());
    }
}

void NetworkFailover::report(const HotspotPasswordProblem& problem, const QString& ssid) {
    Log::error(QStringLiteral("hotspot join skipped: ") + problem.explanation());
    // The report is refreshed each time, even when the notification is held back.
    setPasswordReport(HotspotPasswordReport{ssid, problem});
    // One notification and alert per hotspot per outage; beginRecovery and passwordChanged clear
    // the set.
    if (m_notifiedThisOutage.contains(ssid)) {
        return;
    }
    m_notifiedThisOutage.insert(ssid);
    m_notifier.post(QStringLiteral("Hotspot not joined"), problem.explanation());
    if (m_alerts) {
        m_alerts->raise(PhoneAlertKind::networkLostNoHotspot, std::nullopt,
                        m_machine.outageStart());
    }
}

void NetworkFailover::passwordChanged(const HotspotPasswordChange& change,
                                      const QString& configuredSSID) {
    runtime::assertMainThread();
    // A report that the change touched, or that concerns a hotspot no longer configured, is
    // withdrawn.
    if (!m_passwordReport || !m_passwordReport->stands(change, configuredSSID)) {
        setPasswordReport(std::nullopt);
    }
    // The "Hotspot not joined" notification may come again for a password the user just fixed. A
    // report still standing keeps its network only if it was notified: one from the session start
    // that no outage has shown yet must still be shown in the next.
    const bool standingNotified =
        m_passwordReport && m_notifiedThisOutage.contains(m_passwordReport->ssid);
    m_notifiedThisOutage.clear();
    if (standingNotified) {
        m_notifiedThisOutage.insert(m_passwordReport->ssid);
    }
    // The session copy may hold the old password, so it is dropped and the next read goes to the
    // keychain.
    m_sessionPassword.reset();
}

} // namespace wyndlark
