/*
 * Tests the service hub through testkit::HubFixture. The fixture provides build(), the hub and its
 * manager, a harness h holding a manual clock, display, notifier and log, and counters and gates
 * for the fake work the hub starts. Tests mix pumpUntil, which runs queued work on the event loop,
 * with clock advances, which fire timers, because hub tasks and timers advance separately. They
 * cover repeated starts and stops, how lid events are ordered and replayed, when brightness is
 * sampled, failovers outliving their session, where the SSID comes from, relaunch outcomes, the
 * idle watcher, and saved hotspot password reports.
 */
#include "HubFixture.h"

#include "app/shell/notifications/Notifier.h"
#include "platform/UserNotificationCenter.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using runtime::Seconds;
using testkit::finish;
using testkit::markWhenDone;
using testkit::pumpUntil;

// The browser's bundle identifier, used as the key for relaunch problems in SystemStatus.
const QString kChrome = QStringLiteral("com.google.Chrome");

class ServiceHubTest : public testkit::HubFixture {};

// A stop before any start has no effect. A second start adds no timers, starts no second monitor
// and repeats no lookup or location request.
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
    // The predicate never holds, so this just runs the event loop for 20 ms. Any stray second
    // monitor would have started by then.
    pumpUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(monitorsStarted, 1) << "one failover";
    EXPECT_EQ(networksetupRuns, 1);
    EXPECT_EQ(locationRequests, 1);
    hub->stop();
}

// Whitespace-only names count as blank. " Phone\n" has text inside its padding, so it asks. The
// request is made during start itself, so the count is checked with no pumping.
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

// With the real Notifier and notification center, two start and stop cycles log a single
// requestAuthorization event.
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

// While the recovery lock is held, the close task waits and sets no display level. The lid change
// is still published at each move. After the release, the close task sees that the lid reopened
// and gives up, so the display is never darkened.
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

// The close sets the level to 0 and the open restores the 0.75 read earlier. Only the first two
// writes are compared.
TEST_F(ServiceHubTest, ACloseDarkensAndTheOpenAfterItRestores) {
    h.display.level = 0.75f;
    build();
    startSession();

    moveLid(true);
    ASSERT_TRUE(advanceUntil([&] { return !h.display.levelsSet.empty(); }));
    moveLid(false);
    ASSERT_TRUE(advanceUntil([&] { return h.display.levelsSet.size() >= 2; }));
    // The restored level may be written once more 2 s later, as the clock moves on.
    const std::vector<float> firstTwo(h.display.levelsSet.begin(), h.display.levelsSet.begin() + 2);
    EXPECT_EQ(firstTwo, (std::vector<float>{0.0f, 0.75f}));
    EXPECT_FALSE(hub->status().lidClosed());
}

// After a single open, the sample comes at 3.0 s, not in the quarter second ending at 2.75. When
// an open is replayed at 1 s, the 3-second wait restarts, so the read happens in the quarter
// ending at 4.0 and in neither earlier window.
TEST_F(ServiceHubTest, TheBrightnessIsSampledThreeSecondsAfterTheLastOpen) {
    const struct {
        const char* name;
        // A deferred open replayed this long after the first, when given.
        std::optional<Seconds> replayAfter;
        // Whether the display is read in the quarter second up to each moment after the open.
        std::vector<std::pair<Seconds, bool>> readBy;
    } cases[] = {
        {"one open", std::nullopt, {{Seconds(2.75), false}, {Seconds(3.0), true}}},
        {"a newer open a second later",
         Seconds(1),
         {{Seconds(3.0), false}, {Seconds(3.75), false}, {Seconds(4.0), true}}},
    };
    for (const auto& c : cases) {
        h.display = {};
        h.display.level = 0.75f;
        // Our Low Power Mode would hold the display from the sampler.
        Config config;
        // Turned off so that nothing holds the display from the brightness sampler.
        config.lowPowerOnLidClose = false;
        build(config);
        startSession();
        moveLid(true);
        ASSERT_TRUE(advanceUntil([&] { return !h.display.levelsSet.empty(); }));
        moveLid(false);
        const runtime::WallTime opened = h.clock.now();
        // The sample is timed from the end of the open's actions, which run as a task: the clock
        // stays put until that task is over, so the open's end is the moment above.
        ASSERT_TRUE(pumpUntil([&] { return hub->lidEventsFinishedForTesting() == 2; }));
        EXPECT_EQ(h.display.levelsSet.size(), 2u) << c.name;
        if (c.replayAfter) {
            h.clock.advance(*c.replayAfter);
            manager->resyncAfterCommand()(true);
            ASSERT_TRUE(pumpUntil([&] { return hub->lidEventsFinishedForTesting() == 3; }));
        }
        for (const auto& [moment, read] : c.readBy) {
            // Up to a quarter second before the moment, the restore's own reads included; quarters
            // add up exactly.
            while (h.clock.now() - opened < moment - Seconds(0.25)) {
                // Runs queued tasks before each step, so work scheduled by the previous step lands
                // in the right quarter.
                pumpUntil([] { return false; }, std::chrono::milliseconds(2));
                h.clock.advance(Seconds(0.25));
            }
            pumpUntil([] { return false; }, std::chrono::milliseconds(5));
            const int before = h.display.reads;
            h.clock.advance(Seconds(0.25));
            EXPECT_EQ(h.display.reads > before, read) << c.name << " by " << moment.count();
        }
        // Ends the session so that the next case starts from a fresh build.
        finish(manager->end(EndReason::user));
    }
}

// The floor run is queued while the battery reads 30% and not charging. The readings change to 90%
// and charging before the run gets its turn, and Low Power Mode is still expected to turn on.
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

// The start samples once. The next sample comes at exactly 30 s, not at 29.9, and every 30 s after
// that. No samples are taken while the lid is closed or after the stop.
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

// The closed networksetup gate holds the failover's lookup until the session has ended, or has
// been ended and started again. Once the lookups finish, an ended session starts no monitor, and a
// replaced one starts just the new session's monitor.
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

// The manager keeps both callbacks after the session ends, so they can still be called. Calling
// them then neither reads the display nor replays the lid.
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

// Outside a session, two queries make a single networksetup run, so the probe keeps its interface.
// Inside a session the failover does its own lookup, which brings the count to 2.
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

// The closed gate holds both relaunches at the argument lookup, and starting each one clears the
// old problem entry. When the gate opens, the older relaunch's outcome is dropped and logged once.
// Only one notification is posted, and both it and the kChrome entry carry the newer relaunch's
// error.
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

// A found command line means no notification and no problem entry. The relaunch then completes
// only when its 2-second rescan timer fires: it is not done at 1.9 s and is done at 2.0 s.
TEST_F(ServiceHubTest, ARelaunchWithNothingToTellRescansTwoSecondsLater) {
    build();
    argsAnswers = {QStringLiteral("/Applications/Chrome --profile-directory=Default")};
    bool done = false;
    auto relaunching = hub->relaunchUnthrottled({kChrome, "Chrome"});
    auto relaunch = markWhenDone(std::move(relaunching), done);
    // Waits until the argument answer has been used and the rescan timer is pending, so the clock
    // steps below are measured from that timer.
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
    // An empty lid reading stands for an unreadable clamshell. Neither the refresh nor the startup
    // snapshot changes the closed state that was last published.
    lid.reset();
    hub->refreshInstant();
    EXPECT_TRUE(hub->status().lidClosed());
    hub->logStartupSnapshot();
    EXPECT_TRUE(hub->status().lidClosed());
    EXPECT_TRUE(h.log.infos().contains("startup lid state unavailable"));
    EXPECT_TRUE(h.log.infos().contains("startup battery 80%"));
    EXPECT_TRUE(pumpUntil([&] { return hub->status().wifiSSID() == OptionalSSID("Home"); }));
}

// With the setting off and no watcher, nothing is logged. Each switch of the setting is logged
// once, even though agentModeChanged is called twice for it.
TEST_F(ServiceHubTest, TheIdleWatcherFollowsTheAgentSettingOnceForEachChange) {
    build();
    startSession();
    const auto lines = [&](const QString& prefix) {
        return std::ranges::count_if(h.log.infos(),
                                     [&](const QString& line) { return line.startsWith(prefix); });
    };
    EXPECT_EQ(lines("agent mode: "), 0);
    hub->agentModeChanged();
    EXPECT_EQ(lines("agent mode: off"), 0) << "off without a watcher: nothing to stop";

    Config config = manager->config();
    config.endWhenAgentsIdle = true;
    manager->setConfig(config);
    hub->agentModeChanged();
    hub->agentModeChanged();
    EXPECT_EQ(lines("agent mode: watching"), 1) << "one watcher";

    config.endWhenAgentsIdle = false;
    manager->setConfig(config);
    hub->agentModeChanged();
    hub->agentModeChanged();
    EXPECT_EQ(lines("agent mode: off"), 1);
}

// The report concerns the hotspot "Phone". A change to another network's entry keeps it. A change
// to Phone's own entry, or the removal of an entry under Phone's name, drops it.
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
