#pragma once

#include "app/keychain/KeychainHotspotSecretStore.h"
#include "app/keychain/KeychainQueue.h"
#include "app/keychain/KeychainStoring.h"
#include "app/network/NetworkFailover.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/Gate.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/RecordingNotifier.h"
#include "support/RecordingPhoneAlerts.h"

#include <QSet>
#include <QTemporaryDir>
#include <condition_variable>
#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>

namespace wyndlark::testkit {

// Hotspot passwords by network name, answered on the keychain queue's thread; a closed hold keeps
// every read waiting there until it opens.
class HeldKeychain final : public KeychainStoring {
public:
    [[nodiscard]] std::expected<std::optional<QString>, KeychainError>
    get(const QString& service, const QString& account) const override {
        std::unique_lock lock(m_mutex);
        ++m_reads;
        ++m_waiting;
        m_changed.wait(lock, [this] { return !m_held; });
        --m_waiting;
        if (service != KeychainHotspotSecretStore::service()) {
            return std::optional<QString>();
        }
        if (const auto failure = m_failures.find(account); failure != m_failures.end()) {
            return std::unexpected(failure->second);
        }
        const auto found = m_items.find(account);
        return found == m_items.end() ? std::optional<QString>() : found->second;
    }
    [[nodiscard]] std::expected<void, KeychainError> set(const QString&, const QString& account,
                                                         const QString& value) const override {
        std::lock_guard lock(m_mutex);
        m_items[account] = value;
        return {};
    }
    [[nodiscard]] std::expected<void, KeychainError> remove(const QString&,
                                                            const QString& account) const override {
        std::lock_guard lock(m_mutex);
        m_items.erase(account);
        return {};
    }

    void save(const QString& account, const QString& value) { (void)set({}, account, value); }
    void erase(const QString& account) { (void)remove({}, account); }
    // Reads of the account fail with the status until cleared (0).
    void fail(const QString& account, std::int32_t status) {
        std::lock_guard lock(m_mutex);
        if (status == 0) {
            m_failures.erase(account);
        } else {
            m_failures[account] = KeychainError{status};
        }
    }
    void hold() {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_changed.notify_all();
    }
    [[nodiscard]] int waiting() const {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }
    [[nodiscard]] int reads() const {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable std::map<QString, QString> m_items;
    std::map<QString, KeychainError> m_failures;
    bool m_held = false;
    mutable int m_waiting = 0;
    mutable int m_reads = 0;
};

// Records each join with its time; answers from a queue (then `otherwise`), after `gate`.
class FakeJoiner final : public HotspotJoining {
public:
    struct Call {
        QString ssid;
        std::optional<QString> password;
        QString interfaceName;
        double at = 0;
    };

    explicit FakeJoiner(runtime::Clock& clock)
        : m_clock(clock) {}

    QCoro::Task<Result> join(QString ssid, std::optional<QString> password,
                             QString interfaceName) override {
        calls.push_back(
            {ssid, password, interfaceName,
             runtime::secondsSince1970(m_clock.now()) - runtime::ManualClock::kDefaultStart});
        auto passing = gate.pass();
        co_await passing;
        // A local: QCoro moves from any other lvalue it is handed.
        Result answer = otherwise;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }

    std::vector<Call> calls;
    std::deque<Result> answers;
    Result otherwise = false;
    Gate gate;

private:
    runtime::Clock& m_clock;
};

// Records each power cycle with its time; answers `answer`, after `gate`.
class FakeKicker final : public WiFiKicking {
public:
    explicit FakeKicker(runtime::Clock& clock)
        : m_clock(clock) {}

    QCoro::Task<Result> kick(QString interfaceName, runtime::CancellationToken) override {
        interfaces << interfaceName;
        at.push_back(runtime::secondsSince1970(m_clock.now()) -
                     runtime::ManualClock::kDefaultStart);
        auto passing = gate.pass();
        co_await passing;
        Result given = answer;
        co_return given;
    }

    QStringList interfaces;
    std::vector<double> at;
    Result answer;
    Gate gate;

private:
    runtime::Clock& m_clock;
};

// Path monitors the test drives. Each keeps its state shared with the test, so that an update can
// still be delivered after the failover let the monitor go, as a late one would be.
class FakePathMonitors {
public:
    struct State {
        std::function<void(bool)> onUpdate;
        bool started = false;
        bool cancelled = false;
    };

    WiFiPathMonitoring::Factory factory() {
        return [this](std::function<void(bool)> onUpdate) -> std::unique_ptr<WiFiPathMonitoring> {
            auto state = std::make_shared<State>();
            state->onUpdate = std::move(onUpdate);
            made.push_back(state);
            return std::make_unique<Monitor>(state);
        };
    }
    // Delivers an update from the last monitor made (or another).
    void deliver(bool satisfied, std::size_t index = SIZE_MAX) {
        ASSERT_FALSE(made.empty());
        made.at(index == SIZE_MAX ? made.size() - 1 : index)->onUpdate(satisfied);
    }

    std::vector<std::shared_ptr<State>> made;

private:
    struct Monitor final : WiFiPathMonitoring {
        explicit Monitor(std::shared_ptr<State> state)
            : state(std::move(state)) {}
        void start() override { state->started = true; }
        void cancel() override { state->cancelled = true; }
        std::shared_ptr<State> state;
    };
};

// networksetup as the test scripts it: an answer per first argument; runs of the first
// arguments in `held` wait for `gate`.
class FakeNetworksetup {
public:
    using Result = std::expected<ShellResult, CommandError>;

    FakeNetworksetup() {
        answers[QStringLiteral("-listallhardwareports")] =
            ShellResult{0, QStringLiteral("Hardware Port: Wi-Fi\nDevice: en0\n"), {}};
        answers[QStringLiteral("-getairportnetwork")] =
            ShellResult{0, QStringLiteral("You are not associated with an AirPort network.\n"), {}};
        answers[QStringLiteral("-listpreferredwirelessnetworks")] =
            ShellResult{0, QStringLiteral("Preferred networks on en0:\n"), {}};
    }

    ShellRunner runner() {
        return [this](QString exe, QStringList args, runtime::Seconds timeout)
                   -> QCoro::Task<std::expected<ShellResult, CommandError>> {
            EXPECT_EQ(exe, "/usr/sbin/networksetup");
            EXPECT_EQ(timeout.count(), 5);
            calls << args.join(u' ');
            const QString command = args.value(0);
            if (held.contains(command)) {
                auto passing = gate.pass();
                co_await passing;
            }
            Result answer = answers.at(command);
            co_return answer;
        };
    }
    void preferred(const QStringList& networks) {
        QString text = QStringLiteral("Preferred networks on en0:\n");
        for (const QString& network : networks) {
            text += u'\t' + network + u'\n';
        }
        answers[QStringLiteral("-listpreferredwirelessnetworks")] = ShellResult{0, text, {}};
    }

    std::map<QString, Result> answers;
    QSet<QString> held;
    QStringList calls;
    Gate gate;
};

// One failover under a manual clock, with fakes for everything it calls.
class FailoverHarness : public ::testing::Test {
protected:
    FailoverHarness() {
        config.hotspotSSID = QStringLiteral("Phone");
        paths.logs = m_home.path() + QStringLiteral("/Logs");
    }
    // Lets everything held go and every task end, so that nothing outlives the test.
    void TearDown() override {
        keychain->release();
        for (Gate* gate : {&joinGate(), &kickGate(), &tmuxGate, &networksetup.gate}) {
            gate->open();
        }
        if (failover) {
            failover->stop();
            settle();
        }
    }
    ~FailoverHarness() override {
        // The keychain queue's thread must not wait on a hold when the queue is destroyed.
        keychain->release();
    }

    // `knownNetworks` defaults to networksetup's saved networks.
    void build(bool withAlerts = true, std::optional<QString> wifiInterface = std::nullopt) {
        auto joiner = std::make_unique<FakeJoiner>(clock);
        auto kicker = std::make_unique<FakeKicker>(clock);
        m_joiner = joiner.get();
        m_kicker = kicker.get();
        NetworkFailover::System system{monitors.factory(),
                                       [this](const QString&) { return visibleName; },
                                       networksetup.runner()};
        NetworkFailover::KnownNetworks known = [this](QString device) {
            return knownNetworks
                       ? knownNetworks(device)
                       : NetworkFailover::preferredNetworks(device, networksetup.runner());
        };
        failover = std::make_unique<NetworkFailover>(
            paths, keychain, queue,
            TmuxNudge([this](QString target, bool enter,
                             runtime::CancellationToken) -> QCoro::Task<TmuxNudge::RunResult> {
                nudged << target + (enter ? QStringLiteral("+Enter") : QString());
                auto passing = tmuxGate.pass();
                co_await passing;
                co_return true;
            }),
            std::move(joiner), std::move(kicker), notifier, withAlerts ? &alerts : nullptr,
            wifiInterface, clock, known, [this] { return config; }, system);
        failover->onRecovered = [this](runtime::Seconds gap) { recoveries.push_back(gap.count()); };
        failover->onPasswordReport = [this](const std::optional<HotspotPasswordReport>& report) {
            reports.push_back(report);
        };
    }
    // Lets the failover go, as its owner does right after stopping it.
    void drop() {
        failover.reset();
        m_joiner = nullptr;
        m_kicker = nullptr;
    }
    // Starts the failover and lets the first path update (`wifiUp`) and the password prefetch
    // run.
    void start(bool wifiUp = true) {
        finishVoid(failover->start());
        ASSERT_TRUE(failover->isStarted());
        monitors.deliver(wifiUp);
        settle();
    }
    // Runs the event loop until `task` has finished.
    static void finishVoid(QCoro::Task<void> task) {
        bool done = false;
        auto waiting = [](QCoro::Task<void> task, bool& done) -> QCoro::Task<void> {
            co_await task;
            done = true;
        }(std::move(task), done);
        ASSERT_TRUE(pumpUntil([&] { return done; }));
    }
    // Runs the event loop until no task of the failover is left and nothing more is posted.
    void settle() {
        int quiet = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        while (quiet < 3 && elapsed.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            quiet = failover->tasksInFlightForTesting() == 0 ? quiet + 1 : 0;
        }
        ASSERT_LT(elapsed.elapsed(), 10000) << "the failover did not settle";
    }
    // Moves the clock to `seconds` after the start of the test, in steps to each due timer,
    // settling after each.
    void advanceTo(double seconds) {
        const double target = runtime::ManualClock::kDefaultStart + seconds;
        while (runtime::secondsSince1970(clock.now()) < target) {
            clock.advance(
                runtime::Seconds(std::min(1.0, target - runtime::secondsSince1970(clock.now()))));
            settle();
        }
    }
    void wifiDown() {
        monitors.deliver(false);
        settle();
    }
    void wifiUp() {
        monitors.deliver(true);
        settle();
    }
    [[nodiscard]] double now() const {
        return runtime::secondsSince1970(clock.now()) - runtime::ManualClock::kDefaultStart;
    }
    [[nodiscard]] std::vector<double> joinTimes() const {
        std::vector<double> times;
        for (const auto& call : m_joiner->calls) {
            times.push_back(call.at);
        }
        return times;
    }
    [[nodiscard]] QStringList handoffs() const {
        QFile file(paths.logs + QStringLiteral("/handoffs.log"));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    [[nodiscard]] bool logged(const QString& message) const {
        return log.tagged().contains(message);
    }
    Gate& joinGate() { return m_joiner ? m_joiner->gate : m_spareGate; }
    Gate& kickGate() { return m_kicker ? m_kicker->gate : m_spareGate; }
    FakeJoiner& joiner() { return *m_joiner; }
    FakeKicker& kicker() { return *m_kicker; }

    LogCapture log;
    runtime::ManualClock clock;
    Config config;
    Paths paths;
    std::shared_ptr<HeldKeychain> keychain = std::make_shared<HeldKeychain>();
    KeychainQueue queue;
    RecordingNotifier notifier;
    RecordingPhoneAlerts alerts;
    FakePathMonitors monitors;
    FakeNetworksetup networksetup;
    QString visibleName;
    NetworkFailover::KnownNetworks knownNetworks;
    QStringList nudged;
    Gate tmuxGate;
    std::vector<double> recoveries;
    std::vector<std::optional<HotspotPasswordReport>> reports;
    std::unique_ptr<NetworkFailover> failover;

private:
    QTemporaryDir m_home;
    FakeJoiner* m_joiner = nullptr;
    FakeKicker* m_kicker = nullptr;
    Gate m_spareGate;
};

} // namespace wyndlark::testkit
