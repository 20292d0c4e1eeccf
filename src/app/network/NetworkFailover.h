#pragma once

#include "app/alerts/PhoneAlerting.h"
#include "app/alerts/TmuxNudge.h"
#include "app/keychain/HotspotPasswordChange.h"
#include "app/keychain/HotspotPasswordProblem.h"
#include "app/keychain/KeychainError.h"
#include "app/keychain/KeychainQueue.h"
#include "app/keychain/KeychainStoring.h"
#include "app/network/FailoverMachine.h"
#include "app/network/HotspotJoining.h"
#include "app/network/HotspotPasswordReport.h"
#include "app/network/ShellRunner.h"
#include "app/network/WiFiKicking.h"
#include "app/network/WiFiPathMonitoring.h"
#include "app/session/Notifying.h"
#include "app/state/Config.h"
#include "app/state/Paths.h"
#include "runtime/CancellationToken.h"
#include "runtime/Clock.h"
#include "runtime/Completion.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace wyndlark {

// Keeps a session reachable when Wi-Fi drops: watches the Wi-Fi path, feeds its changes and the
// retry timer into a FailoverMachine and carries out what it decides. During an outage it joins
// the user's phone hotspot with the best password it has (the keychain, the copy read earlier in
// the session, or the one the system keeps for a network it knows), raises the phone alert that
// fits, and power-cycles Wi-Fi now and then so that the system rejoins a known network. When Wi-Fi
// returns it appends the outage to handoffs.log and, after a long outage, nudges the marked tmux
// panes and tells the user. It keeps the standing problem with the hotspot password.
//
// Every step that waits (a command, a keychain read, a join, a nudge) can be overtaken by a stop,
// a recovery or a change of the settings: three counters (`epoch`, raised by stop; `outage`,
// raised by stop and by each recovery; the timer generation) are checked after each wait, and
// late results are dropped. Main thread.
class NetworkFailover final : public QObject {
    Q_OBJECT

public:
    // The networks the system saved for an interface, if it can tell.
    using KnownNetworks =
        std::function<QCoro::Task<std::optional<QStringList>>(QString interfaceName)>;

    // What the failover asks of the system besides joining and power cycles.
    struct System {
        WiFiPathMonitoring::Factory pathMonitors;
        // The Wi-Fi framework's name of the network the interface is on; empty when hidden.
        std::function<QString(const QString& interfaceName)> networkName;
        // networksetup.
        ShellRunner run;

        [[nodiscard]] static System live();
    };

    static constexpr runtime::Seconds kCommandTimeout{5};
    static constexpr std::uint64_t kHandoffLogMaxBytes = 1048576;
    // A power cycle comes only this far into an outage, and this long after the last one.
    static constexpr runtime::Seconds kKickAfterOutage{30};
    static constexpr runtime::Seconds kKickInterval{90};

    // `keychainQueue`, `notifier`, `alerts` (absent: no phone alerts) and `clock` are borrowed and
    // must outlive the object; `notifier` also a recovery that was nudging panes when the object
    // went. `wifiInterface` is the Wi-Fi device when already known.
    NetworkFailover(Paths paths, std::shared_ptr<const KeychainStoring> keychain,
                    KeychainQueue& keychainQueue, TmuxNudge nudge,
                    std::unique_ptr<HotspotJoining> hotspotJoiner,
                    std::unique_ptr<WiFiKicking> wifiKicker, Notifying& notifier,
                    PhoneAlerting* alerts, std::optional<QString> wifiInterface,
                    runtime::Clock& clock, KnownNetworks knownNetworks,
                    std::function<Config()> config, System system = System::live(),
                    QObject* parent = nullptr);
    ~NetworkFailover() override;

    // After each recovery that no stop overtook, with the outage's length.
    std::function<void(runtime::Seconds gap)> onRecovered;
    // With the new report whenever it changes.
    std::function<void(const std::optional<HotspotPasswordReport>&)> onPasswordReport;

    [[nodiscard]] const FailoverMachine& machine() const { return m_machine; }
    [[nodiscard]] const std::optional<QString>& wifiInterface() const { return m_wifiInterface; }
    // The length of the last outage that ended; kept across stops.
    [[nodiscard]] const std::optional<runtime::Seconds>& lastGap() const { return m_lastGap; }
    [[nodiscard]] const std::optional<HotspotPasswordReport>& passwordReport() const {
        return m_passwordReport;
    }
    [[nodiscard]] bool isStarted() const { return m_monitor != nullptr; }

    // Starts watching Wi-Fi (nothing when started); returns without starting when `cancel` or a
    // stop came while the Wi-Fi device was looked up. Reads the hotspot password once, ahead of
    // any outage.
    [[nodiscard]] QCoro::Task<void> start(runtime::CancellationToken cancel = {});
    // Stops watching, cancels the timer and every task, and forgets the outage, the report and
    // the password read this session. The last gap, the hotspot flag and the device are kept.
    void stop();
    // The network the Mac is on: the Wi-Fi framework's name, or networksetup's when that is
    // hidden.
    [[nodiscard]] QCoro::Task<std::optional<QString>> currentSSID();
    // The settings saved or deleted a hotspot password.
    void passwordChanged(const HotspotPasswordChange& change, const QString& configuredSSID);
    // Acts on a firing of the retry timer; gives the task it started.
    runtime::Completion<void> fireTimer();

    // The networks the system saved for the interface, from networksetup.
    [[nodiscard]] static QCoro::Task<std::optional<QStringList>>
    preferredNetworks(QString interfaceName, ShellRunner run = liveShellRunner());

    // Tasks started and not yet finished, those a stop let go included.
    [[nodiscard]] std::size_t tasksInFlightForTesting() const { return m_running; }

private:
    using Token = runtime::CancellationToken;
    using Work = std::function<QCoro::Task<void>(Token)>;
    struct SessionPassword {
        QString ssid;
        QString password;
    };
    // A keychain read's outcome: a password, none (no item) or an error.
    struct KeychainRead {
        std::expected<std::optional<QString>, KeychainError> outcome;
    };

    runtime::Completion<void> track(Work work);
    void cancelTimer();
    void schedule(runtime::Seconds after);
    void installMonitor();
    void handlePath(bool satisfied);
    [[nodiscard]] QCoro::Task<void> process(bool satisfied, Token token);
    [[nodiscard]] QCoro::Task<void> apply(std::vector<FailoverMachine::Output> outputs,
                                          Token token);
    // What a recovery changes at once: the outage number, the timer, the notified set, the last
    // power cycle.
    void beginRecovery();
    [[nodiscard]] QCoro::Task<void> recovered(runtime::WallTime start, runtime::Seconds gap,
                                              Token token);
    void appendHandoff(const QString& line);
    [[nodiscard]] QCoro::Task<void> resolveInterface();
    void setPasswordReport(std::optional<HotspotPasswordReport> report);

    // The hotspot.
    [[nodiscard]] QString configuredSSID() const;
    [[nodiscard]] QCoro::Task<KeychainRead> readHotspotPassword(QString ssid);
    [[nodiscard]] QCoro::Task<void> prefetchPassword(Token token);
    [[nodiscard]] QCoro::Task<void> refreshOnHotspot();
    [[nodiscard]] QCoro::Task<void> hotspotStep(Token token);
    [[nodiscard]] QCoro::Task<bool> attemptHotspotJoin(Token token);
    [[nodiscard]] QCoro::Task<bool> join(QString ssid, std::optional<QString> password,
                                         QString interfaceName);
    [[nodiscard]] QCoro::Task<bool> macKnows(QString ssid);
    [[nodiscard]] QCoro::Task<void> kickIfDue(Token token);
    void report(const HotspotPasswordProblem& problem, const QString& ssid);

    FailoverMachine m_machine;
    std::optional<QString> m_wifiInterface;
    std::optional<runtime::Seconds> m_lastGap;
    std::optional<HotspotPasswordReport> m_passwordReport;
    QSet<QString> m_notifiedThisOutage;
    Paths m_paths;
    std::shared_ptr<const KeychainStoring> m_keychain;
    KeychainQueue& m_keychainQueue;
    TmuxNudge m_nudge;
    std::unique_ptr<HotspotJoining> m_hotspotJoiner;
    std::unique_ptr<WiFiKicking> m_wifiKicker;
    Notifying& m_notifier;
    PhoneAlerting* m_alerts;
    bool m_onHotspot = false;
    std::function<Config()> m_config;
    runtime::Clock& m_clock;
    KnownNetworks m_knownNetworks;
    System m_system;
    std::unique_ptr<WiFiPathMonitoring> m_monitor;
    // Names the monitor that is current, so that updates of a replaced one are ignored.
    std::uint64_t m_monitorId = 0;
    std::optional<runtime::TimerId> m_retryTimer;
    std::int64_t m_generation = 0;
    std::int64_t m_epoch = 0;
    std::int64_t m_outage = 0;
    std::map<std::uint64_t, Token> m_inflight;
    std::uint64_t m_nextTask = 0;
    std::size_t m_running = 0;
    std::optional<SessionPassword> m_sessionPassword;
    std::optional<runtime::WallTime> m_lastKick;
};

} // namespace wyndlark
