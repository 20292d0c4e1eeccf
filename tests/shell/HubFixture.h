#pragma once

#include "support/SessionHarness.h"

#include "app/apps/BrowserThrottle.h"
#include "app/keychain/FakeKeychainStore.h"
#include "app/lid/ClamshellNotifications.h"
#include "app/network/LocationPermission.h"
#include "app/network/WiFiPathMonitoring.h"
#include "app/session/SessionManager.h"
#include "app/shell/hub/ServiceHub.h"
#include "support/EventLoop.h"
#include "support/Gate.h"
#include "support/SimulatedMachine.h"

#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

namespace wyndlark::testkit {

// The clamshell's messages, sent when the test says so.
class FakeClamshell final : public ClamshellNotifications {
public:
    explicit FakeClamshell(std::function<void()>& message)
        : m_message(message) {}
    std::expected<void, ClamshellWatchError> start(std::function<void()> message) override {
        m_message = std::move(message);
        return {};
    }
    void stop() override { m_message = nullptr; }

private:
    std::function<void()>& m_message;
};

// A Wi-Fi path that never reports; it only counts its starts.
class CountingPathMonitor final : public WiFiPathMonitoring {
public:
    explicit CountingPathMonitor(int& started)
        : m_started(started) {}
    void start() override { ++m_started; }
    void cancel() override {}

private:
    int& m_started;
};

// One instance of Chrome that quits when asked and runs again after its launch.
class FakeBrowserProcesses final : public BrowserProcessControlling {
public:
    bool quit = false;

    std::vector<BrowserInstance> runningInstances(const QString&) override {
        if (quit) {
            return {};
        }
        return {BrowserInstance{7, nullptr, ProcessIdentity{100, 0, QStringLiteral("boot-A")}}};
    }
    bool isStillRunning(const BrowserInstance&) override { return !quit; }
    QCoro::Task<bool> terminateAndWait(std::vector<BrowserInstance>, runtime::Seconds) override {
        quit = true;
        co_return true;
    }
    QCoro::Task<std::expected<void, BrowserProcessError>> launch(QString, QStringList) override {
        quit = false;
        co_return std::expected<void, BrowserProcessError>();
    }
    QCoro::Task<std::optional<bool>> waitUntilRunning(QString, runtime::Seconds,
                                                      runtime::CancellationToken) override {
        co_return std::optional<bool>(true);
    }
};

// Awaits `task` and then sets `done`, while the caller goes on.
inline QCoro::Task<void> markWhenDone(QCoro::Task<void> task, bool& done) {
    co_await task;
    done = true;
}

// The service hub as the session manager's services, over a manual clock, the session harness's
// fakes and a simulated machine: a lid, a battery, a Wi-Fi device and one Chrome that the test
// moves, holds and answers for.
class HubFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_machine.error(), ""); }
    void TearDown() override {
        manager.reset();
        EXPECT_TRUE(runtime::WorkerCount::waitForNone(10000));
    }

    // The manager with the hub as its services; `notifier` is the hub's, the manager's records.
    void build(Config config = {}, Notifying* notifier = nullptr) {
        manager = std::make_unique<SessionManager>(h.paths, h.collaborators(), h.clock, h.options(),
                                                   RuntimeState(), config);
        auto owned = std::make_unique<ServiceHub>(
            ServiceHub::Parts{h.paths, notifier ? *notifier : h.notifier, h.audio, h.processControl,
                              h.display, h.keyboard, std::make_shared<FakeKeychainStore>(),
                              location, browser, h.clock},
            platform());
        hub = owned.get();
        manager->setServices(std::move(owned));
    }

    ServiceHub::Platform platform() {
        ServiceHub::Platform platform;
        platform.readLid = [this] { return lid; };
        platform.lidNotifications = [this] { return std::make_unique<FakeClamshell>(lidMessage); };
        platform.readBattery = [this] { return battery; };
        platform.dockerProbe = []() -> QCoro::Task<DockerRule::ProbeResult> {
            co_return DockerRule::ProbeResult{false};
        };
        platform.network.pathMonitors = [this](std::function<void(bool)>) {
            return std::make_unique<CountingPathMonitor>(monitorsStarted);
        };
        platform.network.networkName = [](const QString&) { return QStringLiteral("Home"); };
        platform.network.run =
            [this](QString, QStringList args,
                   runtime::Seconds) -> QCoro::Task<std::expected<ShellResult, CommandError>> {
            EXPECT_EQ(args, QStringList{QStringLiteral("-listallhardwareports")});
            ++networksetupRuns;
            auto passing = networksetup.pass();
            co_await passing;
            ++networksetupDone;
            co_return ShellResult{0, QStringLiteral("Hardware Port: Wi-Fi\nDevice: en0\n"), {}};
        };
        platform.knownNetworks = [](QString) -> QCoro::Task<std::optional<QStringList>> {
            co_return std::nullopt;
        };
        platform.idleSeconds = [] { return runtime::Seconds(0); };
        platform.home = m_home.path();
        return platform;
    }

    void startSession() {
        testkit::finish(manager->start(3600));
        ASSERT_TRUE(manager->isActive());
    }

    // The lid moves and the observer delivers the change once it has held.
    void moveLid(bool closed) {
        lid = closed;
        ASSERT_TRUE(lidMessage);
        lidMessage();
        h.clock.advance(ServiceHub::kLidDebounce);
        // The observer settles in a task of its own.
        ASSERT_TRUE(pumpUntil([&] { return hub->status().lidClosed() == closed; }));
    }

    // Runs the event loop, moving the clock on in small steps, until `done` holds.
    template <typename Predicate>
    bool advanceUntil(Predicate done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            pumpUntil([] { return false; }, std::chrono::milliseconds(2));
            h.clock.advance(runtime::Seconds(0.25));
        }
        return done();
    }

    testkit::SimulatedMachine m_machine;
    QTemporaryDir m_home;
    testkit::SessionHarness h;
    std::optional<bool> lid = false;
    std::function<void()> lidMessage;
    PowerMonitor::Reading battery{BatteryStatus::Percent{80}, false};
    testkit::Gate networksetup;
    int networksetupRuns = 0;
    int networksetupDone = 0;
    int monitorsStarted = 0;
    int locationRequests = 0;
    LocationPermission location{platform::LocationAuthorization::notDetermined,
                                [this] { ++locationRequests; }};
    testkit::Gate argsGate;
    std::deque<std::expected<QString, BrowserProcessError>> argsAnswers;
    BrowserThrottle browser{
        h.clock,
        [this](qint32) -> QCoro::Task<std::expected<QString, BrowserProcessError>> {
            auto passing = argsGate.pass();
            co_await passing;
            auto answer = argsAnswers.front();
            argsAnswers.pop_front();
            co_return answer;
        },
        std::make_unique<FakeBrowserProcesses>()};
    std::unique_ptr<SessionManager> manager;
    ServiceHub* hub = nullptr;
};

} // namespace wyndlark::testkit
