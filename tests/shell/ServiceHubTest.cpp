#include "../session/SessionHarness.h"

#include "app/apps/BrowserThrottle.h"
#include "app/keychain/FakeKeychainStore.h"
#include "app/lid/ClamshellNotifications.h"
#include "app/network/LocationPermission.h"
#include "app/network/WiFiPathMonitoring.h"
#include "app/session/SessionManager.h"
#include "app/shell/hub/ServiceHub.h"
#include "app/shell/notifications/Notifier.h"
#include "platform/UserNotificationCenter.h"
#include "support/EventLoop.h"
#include "support/Gate.h"
#include "support/SimulatedMachine.h"

#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using runtime::Seconds;
using testkit::finish;
using testkit::pumpUntil;

const QString kChrome = QStringLiteral("com.google.Chrome");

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
    QCoro::Task<bool> terminateAndWait(std::vector<BrowserInstance>, Seconds) override {
        quit = true;
        co_return true;
    }
    QCoro::Task<std::expected<void, BrowserProcessError>> launch(QString, QStringList) override {
        quit = false;
        co_return std::expected<void, BrowserProcessError>();
    }
    QCoro::Task<std::optional<bool>> waitUntilRunning(QString, Seconds,
                                                      runtime::CancellationToken) override {
        co_return std::optional<bool>(true);
    }
};

// Awaits `task` and then sets `done`, while the caller goes on.
QCoro::Task<void> markWhenDone(QCoro::Task<void> task, bool& done) {
    co_await task;
    done = true;
}

class ServiceHubTest : public ::testing::Test {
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
                   Seconds) -> QCoro::Task<std::expected<ShellResult, CommandError>> {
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
        platform.idleSeconds = [] { return Seconds(0); };
        platform.home = m_home.path();
        return platform;
    }

    void startSession() {
        finish(manager->start(3600));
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
            h.clock.advance(Seconds(0.25));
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

TEST_F(ServiceHubTest, ASecondStartChangesNothingAndAStopBeforeAnyStartDoesNothing) {
    Config config;
    config.hotspotSSID = QStringLiteral("Phone");
    build(config);
    hub->stop();
    const std::size_t timersBefore = h.clock.pendingCount();

    hub->start(*manager);
    const std::size_t timersAfterStart = h.clock.pendingCount();
    hub->start(*manager);
    EXPECT_EQ(h.clock.pendingCount(), timersAfterStart) << "no second brightness timer";
    EXPECT_GT(timersAfterStart, timersBefore);
    ASSERT_TRUE(pumpUntil([&] { return monitorsStarted == 1; }));
    pumpUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(monitorsStarted, 1) << "one failover";
    EXPECT_EQ(networksetupRuns, 1);
    EXPECT_EQ(locationRequests, 1);
    hub->stop();
}

TEST_F(ServiceHubTest, LocationIsAskedAtOnceOnlyForAHotspotNameThatIsNotBlank) {
    const struct {
        const char* ssid;
        int requests;
    } cases[] = {{"", 0}, {"   ", 0}, {" \n\t ", 0}, {" Phone\n", 1}};
    for (const auto& c : cases) {
        Config config;
        config.hotspotSSID = QString::fromUtf8(c.ssid);
        build(config);
        locationRequests = 0;
        hub->start(*manager);
        // Asked inside the start, nothing awaited.
        EXPECT_EQ(locationRequests, c.requests) << '"' << c.ssid << '"';
        hub->stop();
    }
}

TEST_F(ServiceHubTest, TheLiveNotifierIsAskedForPermissionOnceAtTheStart) {
    platform::UserNotificationCenter center(m_machine.root());
    Notifier notifier(center, true);
    build({}, &notifier);
    hub->start(*manager);
    hub->stop();
    hub->start(*manager);
    hub->stop();
    const auto requests = platform::UserNotificationCenter::log(m_machine.root());
    EXPECT_EQ(std::ranges::count_if(requests,
                                    [](const QJsonObject& line) {
                                        return line.value(QStringLiteral("event")).toString() ==
                                               QStringLiteral("requestAuthorization");
                                    }),
              1);
}

TEST_F(ServiceHubTest, ALidChangeIsPublishedAndCountedBeforeItsTaskWaitsForTheOneBefore) {
    build();
    startSession();
    QStringList published;
    QObject::connect(&hub->status(), &SystemStatus::lidClosedChanged,
                     [&] { published.push_back(hub->status().lidClosed() ? "closed" : "open"); });
    // Another process holds the recovery lock: the close task waits inside its transaction.
    auto held = h.takeLock();
    ASSERT_TRUE(held);

    moveLid(true);
    EXPECT_EQ(published, QStringList{"closed"});
    pumpUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_TRUE(h.display.levelsSet.empty());

    moveLid(false);
    EXPECT_EQ(published, (QStringList{"closed", "open"}));

    held->release();
    ASSERT_TRUE(advanceUntil([&] {
        return h.log.infos().contains(
            "lid close actions skipped: the lid opened again before they ran");
    })) << h.log.tagged().join('\n').toStdString();
    // The open came after the close had given up: nothing was darkened.
    EXPECT_TRUE(h.display.levelsSet.empty());
}

TEST_F(ServiceHubTest, ACloseDarkensAndTheOpenAfterItRestores) {
    h.display.level = 0.75f;
    build();
    startSession();

    moveLid(true);
    ASSERT_TRUE(advanceUntil([&] { return !h.display.levelsSet.empty(); }));
    moveLid(false);
    ASSERT_TRUE(advanceUntil([&] { return h.display.levelsSet.size() >= 2; }));
    EXPECT_EQ(h.display.levelsSet, (std::vector<float>{0.0f, 0.75f}));
    EXPECT_FALSE(hub->status().lidClosed());
}

TEST_F(ServiceHubTest, AFloorRunWeighsTheReadingsOfItsEventNotOfItsTurn) {
    build();
    startSession();
    battery = {BatteryStatus::Percent{30}, false};
    hub->refreshInstant();
    hub->powerChanged();
    // The battery is charged before the queued run gets its turn.
    battery = {BatteryStatus::Percent{90}, true};
    hub->refreshInstant();
    ASSERT_TRUE(advanceUntil([&] { return h.sleepGuard.lowPowerOn; }));
}

TEST_F(ServiceHubTest, TheBrightnessIsSampledAtTheStartThenEveryThirtySecondsWhileTheLidIsOpen) {
    build();
    hub->start(*manager);
    EXPECT_EQ(h.display.reads, 1);
    h.clock.advance(Seconds(29.9));
    EXPECT_EQ(h.display.reads, 1);
    h.clock.advance(Seconds(0.1));
    EXPECT_EQ(h.display.reads, 2);
    h.clock.advance(Seconds(30));
    EXPECT_EQ(h.display.reads, 3);

    hub->status().setLidClosed(true);
    h.clock.advance(Seconds(30));
    EXPECT_EQ(h.display.reads, 3) << "not with the lid closed";

    hub->status().setLidClosed(false);
    hub->stop();
    h.clock.advance(Seconds(60));
    EXPECT_EQ(h.display.reads, 3) << "not after the stop";
}

TEST_F(ServiceHubTest, AStartingFailoverWhoseSessionEndedOrWasReplacedStopsWatching) {
    const struct {
        const char* name;
        bool newSession;
        int watching;
    } cases[] = {{"ended", false, 0}, {"replaced", true, 1}};
    for (const auto& c : cases) {
        build();
        monitorsStarted = networksetupRuns = networksetupDone = 0;
        networksetup.close();
        hub->start(*manager);
        ASSERT_TRUE(pumpUntil([&] { return networksetupRuns == 1; }));
        hub->stop();
        if (c.newSession) {
            hub->start(*manager);
            ASSERT_TRUE(pumpUntil([&] { return networksetupRuns == 2; }));
        }
        networksetup.open();
        ASSERT_TRUE(pumpUntil([&] { return networksetupDone == networksetupRuns; }));
        pumpUntil([] { return false; }, std::chrono::milliseconds(20));
        EXPECT_EQ(monitorsStarted, c.watching) << c.name;
        hub->stop();
    }
}

TEST_F(ServiceHubTest, TheCallbacksStayAfterTheStopButNeitherSampleNorReplayTheLid) {
    build();
    startSession();
    finish(manager->end(EndReason::user));
    ASSERT_FALSE(manager->isActive());
    ASSERT_TRUE(manager->willEnableLowPower());
    ASSERT_TRUE(manager->resyncAfterCommand());

    const int reads = h.display.reads;
    manager->willEnableLowPower()();
    EXPECT_EQ(h.display.reads, reads) << "no sample outside a session";

    lid = true;
    manager->resyncAfterCommand()(true);
    pumpUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_FALSE(hub->status().lidClosed()) << "no lid replay after the stop";
    EXPECT_TRUE(h.display.levelsSet.empty());
}

TEST_F(ServiceHubTest, TheSSIDComesFromOneProbeOutsideASessionAndFromTheSessionsFailoverInOne) {
    build();
    EXPECT_EQ(finish(hub->currentSSID()), std::optional<QString>("Home"));
    EXPECT_EQ(finish(hub->currentSSID()), std::optional<QString>("Home"));
    EXPECT_EQ(networksetupRuns, 1) << "the probe was built once and kept its interface";

    hub->start(*manager);
    ASSERT_TRUE(pumpUntil([&] { return monitorsStarted == 1; }));
    EXPECT_EQ(finish(hub->currentSSID()), std::optional<QString>("Home"));
    EXPECT_EQ(networksetupRuns, 2) << "the session's failover looked its interface up itself";
    hub->stop();
}

TEST_F(ServiceHubTest, AnOlderRelaunchOfTheSameBrowserLosesItsOutcomeWithItsLine) {
    build();
    argsGate.close();
    argsAnswers = {std::unexpected(BrowserProcessError{"first"}),
                   std::unexpected(BrowserProcessError{"second"})};
    hub->status().setRelaunchProblem(kChrome, QStringLiteral("an old problem"));
    bool first = false;
    bool second = false;
    auto olderRelaunch = hub->relaunchUnthrottled({kChrome, "Chrome"});
    auto older = markWhenDone(std::move(olderRelaunch), first);
    auto newerRelaunch = hub->relaunchUnthrottled({kChrome, "Chrome"});
    auto newer = markWhenDone(std::move(newerRelaunch), second);
    ASSERT_TRUE(pumpUntil([&] { return argsGate.waiting() == 2; }));
    EXPECT_TRUE(hub->status().relaunchProblems().empty()) << "a relaunch clears its entry";

    argsGate.open();
    ASSERT_TRUE(pumpUntil([&] { return first; }));
    EXPECT_EQ(h.log.infos().count("relaunch of com.google.Chrome outlived its session or a newer "
                                  "relaunch; its outcome is dropped"),
              1);
    ASSERT_EQ(h.notifier.titled("Browser not relaunched").size(), 1u);
    EXPECT_TRUE(h.notifier.posted.back().body.contains("second"));
    EXPECT_TRUE(hub->status().relaunchProblems().at(kChrome).contains("second"));
    ASSERT_TRUE(advanceUntil([&] { return second; }));
}

TEST_F(ServiceHubTest, ARelaunchWithNothingToTellRescansTwoSecondsLater) {
    build();
    argsAnswers = {QStringLiteral("/Applications/Chrome --profile-directory=Default")};
    bool done = false;
    auto relaunching = hub->relaunchUnthrottled({kChrome, "Chrome"});
    auto relaunch = markWhenDone(std::move(relaunching), done);
    ASSERT_TRUE(pumpUntil([&] { return h.clock.pendingCount() > 0 && argsAnswers.empty(); }));
    pumpUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_TRUE(h.notifier.posted.empty());
    EXPECT_TRUE(hub->status().relaunchProblems().empty());
    h.clock.advance(Seconds(1.9));
    pumpUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_FALSE(done) << "the rescan waits its 2 s";
    h.clock.advance(Seconds(0.1));
    EXPECT_TRUE(pumpUntil([&] { return done; }));
}

TEST_F(ServiceHubTest, AnUnreadableClamshellLeavesTheLidAsItWas) {
    build();
    lid = true;
    hub->refreshInstant();
    EXPECT_TRUE(hub->status().lidClosed());
    lid.reset();
    hub->refreshInstant();
    EXPECT_TRUE(hub->status().lidClosed());
    hub->logStartupSnapshot();
    EXPECT_TRUE(hub->status().lidClosed());
    EXPECT_TRUE(h.log.infos().contains("startup lid state unavailable"));
    EXPECT_TRUE(h.log.infos().contains("startup battery 80%"));
    EXPECT_TRUE(pumpUntil([&] { return hub->status().wifiSSID() == OptionalSSID("Home"); }));
}

TEST_F(ServiceHubTest, ASavedPasswordChangeKeepsOnlyAReportThatStillStands) {
    build();
    const HotspotPasswordReport report{"Phone",
                                       HotspotPasswordProblem(HotspotPasswordProblem::Missing{})};
    const struct {
        const char* name;
        HotspotPasswordChange change;
        bool stays;
    } cases[] = {
        {"another network's entry", {"Cafe", std::nullopt}, true},
        {"the hotspot's own entry", {"Phone", std::nullopt}, false},
        {"an entry removed under the hotspot's name", {"Cafe", "Phone"}, false},
    };
    for (const auto& c : cases) {
        hub->status().setHotspotPasswordReport(report);
        hub->hotspotPasswordChanged(c.change, QStringLiteral("Phone"));
        EXPECT_EQ(hub->status().hotspotPasswordReport().has_value(), c.stays) << c.name;
    }
}

} // namespace
} // namespace wyndlark
