/*
 * Drives the network failover service end to end in a harness that supplies a manual clock, gated
 * monitors and command runner, a keychain, a joiner, a Wi-Fi power-cycler, and recording notifier
 * and phone alerts. Each test calls build() and start(), cuts or restores the Wi-Fi path, advances
 * the clock, and then checks the recorded joins, power cycles, log lines, handoff entries,
 * notifications, alerts and recovery callbacks. Gates hold an awaited answer open so that a stop,
 * a recovery or a settings change can land while the service waits, which is how overtaken work is
 * shown to be dropped. The sections cover the retry schedule and recovery, overtaken work,
 * lifecycle, phone alerts, password sources and Wi-Fi name lookups.
 */
#include "FailoverHarness.h"

#include "app/network/FailoverMachine.h"
#include "platform/WiFiError.h"

#include <QFile>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using runtime::Seconds;
using Posted = testkit::RecordingNotifier::Posted;
using Raised = testkit::RecordingPhoneAlerts::Raised;

// The origin is the manual clock's default start, so at(n) is n seconds after the harness clock
// begins and matches advanceTo(n).
const runtime::WallTime t0 = runtime::wallTime(runtime::ManualClock::kDefaultStart);

runtime::WallTime at(double seconds) {
    return t0 + Seconds(seconds);
}

class NetworkFailoverTest : public testkit::FailoverHarness {
protected:
    // Every test starts with a readable keychain password for the hotspot Phone, which is the SSID
    // the log lines below expect.
    NetworkFailoverTest() { keychain->save(QStringLiteral("Phone"), QStringLiteral("secret")); }

    // Saved networks that answer once `knownGate` opens.
    void useKnownNetworks(QStringList networks) {
        m_known = std::move(networks);
        // Each lookup first passes through knownGate, so a test that closes the gate can hold the
        // system's answer while it stops, recovers or edits the config.
        knownNetworks = [this](QString) -> QCoro::Task<std::optional<QStringList>> {
            auto passing = knownGate.pass();
            co_await passing;
            // A local: QCoro moves from any other lvalue it is handed.
            std::optional<QStringList> known = m_known;
            co_return known;
        };
    }
    // A 100 s outage recovers while the first of two panes is being nudged; the failover stops
    // there.
    void stopWhileTheFirstOfTwoPanesIsNudged() {
        // Two panes and queued alerts make the recovery both nudge the panes and release the
        // waiting alerts.
        config.tmuxTargets = {"agents:1", "agents:2"};
        alerts.queued = true;
        build();
        start();
        wifiDown();
        advanceTo(100);
        // Closing tmuxGate before the path returns makes the first nudge wait, so the stop lands
        // between the first pane and the second.
        tmuxGate.close();
        // Reporting the path satisfied at 100 s starts the recovery with a 100 s gap.
        monitors.deliver(true);
        ASSERT_TRUE(testkit::pumpUntil([&] { return tmuxGate.waiting() == 1; }));
        failover->stop();
    }
    // The stopped recovery told of the one pane it typed into, and of nothing else.
    void expectOnlyTheFirstPaneReported() const {
        // Only the first pane was typed into. The summary still counts it, while the recovery
        // callbacks and the release of queued alerts are skipped.
        EXPECT_EQ(nudged, QStringList{"agents:1"});
        EXPECT_TRUE(logged("info: network failover stopped during recovery; 1 tmux pane(s) had "
                           "already been nudged"));
        EXPECT_EQ(notifier.titled("Network recovered"),
                  (std::vector<Posted>{{"Network recovered",
                                        "Network was down 1m 40s. Nudged 1 tmux pane. Check GUI "
                                        "agents."}}));
        EXPECT_TRUE(recoveries.empty());
        EXPECT_EQ(alerts.networkReturns, 0);
    }
    [[nodiscard]] int logCount(const QString& message) const {
        // Counts exactly matching tagged log lines, for messages that must repeat a set number of
        // times.
        return static_cast<int>(log.tagged().count(message));
    }

    testkit::Gate knownGate;

private:
    QStringList m_known;
};

// --- Schedule, recovery and the texts of an outage ----------------------------------------

TEST_F(NetworkFailoverTest, JoinsOnTheBackoffScheduleAndPowerCyclesAtFortyAndOneThirty) {
    build();
    start();
    // A failed power cycle still counts: the next one waits its 90 s.
    kicker().answer = std::unexpected(WiFiFailure(platform::WiFiError{-3903}));
    wifiDown();
    EXPECT_TRUE(logged("info: wifi path unsatisfied"));
    // By 135 s the schedule has reached its seventh join, at 130.
    advanceTo(135);

    EXPECT_EQ(joinTimes(), (std::vector<double>{5, 10, 20, 40, 70, 100, 130}));
    // Power cycles come only at 40 and 130, 90 s apart, even though the first one failed.
    EXPECT_EQ(kicker().at, (std::vector<double>{40, 130}));
    EXPECT_EQ(kicker().interfaces, (QStringList{"en0", "en0"}));
    for (const auto& call : joiner().calls) {
        EXPECT_EQ(call.ssid, "Phone");
        EXPECT_EQ(call.password, "secret");
        EXPECT_EQ(call.interfaceName, "en0");
    }
    EXPECT_TRUE(logged("info: joining hotspot Phone on en0 (attempt 4)"));
    // Each of the seven joins misses the hotspot in the scan, so each one logs this error.
    EXPECT_EQ(logCount("error: CoreWLAN scan found no network for hotspot Phone; retrying with "
                       "backoff"),
              7);
    EXPECT_EQ(logCount("info: network failover: turning Wi-Fi off and on so macOS rejoins a "
                       "known network"),
              2);
    // The error text is the platform's description of the failure code set above.
    EXPECT_EQ(logCount("error: Wi-Fi off and on failed: The operation couldn’t be completed. "
                       "(com.apple.coreWLAN.error error -3903.)"),
              2);
    EXPECT_TRUE(alerts.raised.empty()) << "a hotspot is configured and the lost Wi-Fi was not it";
}

TEST_F(NetworkFailoverTest, TheJoinIsAppliedBeforeTheNextRetryIsArmed) {
    build();
    start();
    wifiDown();
    // Holding the join shows that the next retry is armed only after the join finishes: nothing is
    // pending while it waits, and one timer appears once it is released.
    joinGate().close();
    clock.advance(Seconds(5));
    ASSERT_TRUE(testkit::pumpUntil([&] { return joinGate().waiting() == 1; }));
    EXPECT_EQ(clock.pendingCount(), 0u);
    joinGate().open();
    settle();
    EXPECT_EQ(clock.pendingCount(), 1u);
    // The join at 10 proves the retry armed late still fires on schedule.
    advanceTo(10);
    EXPECT_EQ(joinTimes(), (std::vector<double>{5, 10}));
}

TEST_F(NetworkFailoverTest, ASuccessfulJoinNeedsNoPowerCycle) {
    build();
    start();
    // With the joiner succeeding by default, the power cycle at 40 is never reached and no scan
    // error is logged.
    joiner().otherwise = true;
    wifiDown();
    advanceTo(60);
    EXPECT_TRUE(kicker().at.empty());
    EXPECT_FALSE(logged("error: CoreWLAN scan found no network for hotspot Phone; retrying with "
                        "backoff"));
}

TEST_F(NetworkFailoverTest, ABlipUnderFiveSecondsIsLoggedWithoutJoinNudgeOrNotification) {
    config.tmuxTargets = {"agents:1"};
    build();
    start();
    wifiDown();
    // The path returns at 3 s, before the first retry at 5 s, so no join happens.
    advanceTo(3);
    wifiUp();
    advanceTo(30);

    EXPECT_TRUE(joiner().calls.empty());
    // No timer outlives the short outage.
    EXPECT_EQ(clock.pendingCount(), 0u);
    // A handoff entry is still written, in the same form as FailoverMachine::logLine.
    EXPECT_EQ(handoffs(), QStringList{"2027-01-15T08:00:03Z outage start=2027-01-15T08:00:00Z "
                                      "end=2027-01-15T08:00:03Z gap=3s"});
    EXPECT_TRUE(logged("info: wifi path satisfied after 3s"));
    EXPECT_TRUE(nudged.isEmpty());
    EXPECT_TRUE(notifier.posted.empty());
    // The recovery callback still fires with the 3 s gap, even though no nudge or notification
    // goes out.
    EXPECT_EQ(recoveries, std::vector<double>{3});
    EXPECT_EQ(failover->lastGap(), Seconds(3));
    EXPECT_EQ(alerts.networkReturns, 0) << "nothing waited";
}

TEST_F(NetworkFailoverTest, ALongOutageNudgesThePanesAndNamesTheirCount) {
    // Empty target strings are neither nudged nor counted, so the three entries count as two
    // panes; one pane takes the singular.
    const std::pair<QStringList, QString> cases[] = {
        {{}, "0 tmux panes"},
        {{"agents:1"}, "1 tmux pane"},
        {{"agents:1", "", "agents:2"}, "2 tmux panes"},
    };
    // Nudges that press Enter show in the recorded list with a +Enter suffix.
    config.tmuxNudgePressesEnter = true;
    alerts.queued = true;
    build();
    start();
    double begin = 0;
    for (const auto& [targets, count] : cases) {
        // The targets change in the live config between outages, so each recovery reads the
        // current list.
        config.tmuxTargets = targets;
        wifiDown();
        // Each outage lasts 90 s, long enough for joins to run, and its gap prints as 1m 30s.
        advanceTo(begin + 90);
        wifiUp();
        EXPECT_EQ(notifier.titled("Network recovered").back().body,
                  "Network was down 1m 30s. Nudged " + count + ". Check GUI agents.");
        // Each round waits until the next 100 s mark, so the next outage starts 10 s after the
        // recovery.
        begin += 100;
        advanceTo(begin);
    }
    EXPECT_EQ(nudged, (QStringList{"agents:1+Enter", "agents:1+Enter", "agents:2+Enter"}));
    EXPECT_EQ(notifier.titled("Network recovered").size(), 3u);
    EXPECT_EQ(recoveries, (std::vector<double>{90, 90, 90}));
    EXPECT_EQ(alerts.networkReturns, 3) << "the alerts that waited for the network go out";
    EXPECT_EQ(handoffs().size(), 3);
}

TEST_F(NetworkFailoverTest, AStopDuringTheNudgeStopsAtTheNextPaneAndSkipsTheCallbacks) {
    ASSERT_NO_FATAL_FAILURE(stopWhileTheFirstOfTwoPanesIsNudged());
    // Releasing the gate after the stop lets the first nudge finish, while the second pane must
    // not be typed into.
    tmuxGate.open();
    settle();

    expectOnlyTheFirstPaneReported();
    EXPECT_EQ(failover->lastGap(), Seconds(100)) << "a stop keeps the last gap";
}

// The service hub drops its failover right after stopping it: the panes already typed into must
// still be told, and the cancelled recovery must not type into the next one.
TEST_F(NetworkFailoverTest, AFailoverDroppedDuringTheNudgeStillReportsThePanesItTypedInto) {
    ASSERT_NO_FATAL_FAILURE(stopWhileTheFirstOfTwoPanesIsNudged());
    // The failover object is dropped while the first nudge still waits, yet the recovery finishes
    // and posts its report.
    drop();
    tmuxGate.open();
    // On a timeout the whole tagged log is printed, to show where the recovery stopped.
    ASSERT_TRUE(testkit::pumpUntil([&] { return !notifier.titled("Network recovered").empty(); }))
        << log.tagged().join('\n').toStdString();

    EXPECT_TRUE(logged("info: tmux nudge to agents:2 skipped: cancelled"));
    expectOnlyTheFirstPaneReported();
}

TEST_F(NetworkFailoverTest, AnUnwritableHandoffLogIsLoggedAndTheRecoveryGoesOn) {
    QTemporaryDir home;
    // A plain file named Logs blocks creation of the log directory, so writing handoffs.log fails.
    QFile blocker(home.path() + "/Logs");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    paths.logs = home.path() + "/Logs/Wyndlark";
    build();
    start();
    wifiDown();
    advanceTo(95);
    wifiUp();
    // Exactly one handoffs.log error is logged, and the notification and recovery callback still
    // follow.
    const auto errors = log.tagged().filter(QRegularExpression("^error: handoffs\\.log: .+"));
    EXPECT_EQ(errors.size(), 1) << log.tagged().join('\n').toStdString();
    EXPECT_EQ(notifier.titled("Network recovered").size(), 1u);
    EXPECT_EQ(recoveries, std::vector<double>{95});
}

// --- Overtaken work ---------------------------------------------------------------------------

TEST_F(NetworkFailoverTest, WorkOvertakenDuringTheKeychainReadIsDroppedWithItsReason) {
    enum class Overtaken { stop, recovery, networkChange };
    // Each case slips a different event in while the keychain read for the join at 40 is held. A
    // stop or a recovery ends the outage, so no power cycle follows, while an SSID change drops
    // only that join.
    const std::tuple<Overtaken, QString, bool> cases[] = {
        {Overtaken::stop, "hotspot join dropped: the session ended during the keychain read",
         false},
        {Overtaken::recovery, "hotspot join dropped: Wi-Fi recovered during the keychain read",
         false},
        // The outage goes on: a power cycle may still follow.
        {Overtaken::networkChange,
         "hotspot join dropped: the hotspot SSID changed during the keychain read", true},
    };
    for (const auto& [overtaken, message, kicks] : cases) {
        SCOPED_TRACE(message.toStdString());
        // The SSID is set each round because the last case changes it.
        config.hotspotSSID = "Phone";
        build();
        start();
        const double base = now();
        wifiDown();
        // By base+39 the joins at 5, 10 and 20 are done, and the next second fires the attempt at
        // 40 with its keychain read held.
        advanceTo(base + 39);
        keychain->hold();
        clock.advance(Seconds(1));
        ASSERT_TRUE(testkit::pumpUntil([&] { return keychain->waiting() == 1; }));
        switch (overtaken) {
        case Overtaken::stop:
            failover->stop();
            break;
        case Overtaken::recovery:
            monitors.deliver(true);
            // The test waits for the handoff entry, so the recovery has surely completed before
            // the read is released.
            ASSERT_TRUE(testkit::pumpUntil([&] { return handoffs().size() == 1; }));
            break;
        case Overtaken::networkChange:
            config.hotspotSSID = "Other";
            break;
        }
        keychain->release();
        settle();
        EXPECT_TRUE(logged("info: " + message));
        EXPECT_EQ(joinTimes(), (std::vector<double>{base + 5, base + 10, base + 20}));
        EXPECT_EQ(kicker().at, kicks ? std::vector<double>{base + 40} : std::vector<double>{});
        // Each round stops the service, clears the log and handoff file, and moves the clock far
        // past any retry, so the next round starts clean.
        failover->stop();
        settle();
        log.clear();
        QFile::remove(paths.logs + "/handoffs.log");
        clock.advance(Seconds(1000));
    }
}

TEST_F(NetworkFailoverTest, QueuedOutputsAreDroppedAfterARecoveryOrAStop) {
    build();
    start();
    wifiDown();
    // The join at 5 s is held while the recovery arrives; once the join resumes, the retry it
    // would arm is dropped with a log line.
    joinGate().close();
    clock.advance(Seconds(5));
    ASSERT_TRUE(testkit::pumpUntil([&] { return joinGate().waiting() == 1; }));
    monitors.deliver(true);
    ASSERT_TRUE(testkit::pumpUntil([&] { return handoffs().size() == 1; }));
    joinGate().open();
    settle();
    EXPECT_TRUE(logged("info: network failover: dropping queued outputs after recovery"));
    EXPECT_EQ(clock.pendingCount(), 0u) << "no timer outlives the outage";

    wifiDown();
    joinGate().close();
    clock.advance(Seconds(5));
    ASSERT_TRUE(testkit::pumpUntil([&] { return joinGate().waiting() == 1; }));
    // The same sequence, this time overtaken by a stop instead of a recovery.
    failover->stop();
    joinGate().open();
    settle();
    EXPECT_TRUE(logged("info: network failover: dropping queued outputs after stop"));
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(NetworkFailoverTest, ATimerFiringOvertakenByAStopDoesNothing) {
    build();
    start();
    wifiDown();
    clock.advance(Seconds(5)); // the firing is on its way to the event loop
    failover->stop();
    // The firing already queued reaches the service after the stop and must not start a join.
    settle();
    EXPECT_TRUE(joiner().calls.empty());
}

// The recovery's report may wait for the hotspot flag; a new outage that begins meanwhile keeps
// its own retry.
TEST_F(NetworkFailoverTest, ALateRecoveryLeavesTheRetryOfANewOutageAlone) {
    build();
    start();
    wifiDown();
    advanceTo(2);
    // Holding the -getairportnetwork call makes the recovery's report wait, and meanwhile a new
    // outage begins and arms its own retry.
    networksetup.held = {"-getairportnetwork"};
    networksetup.gate.close();
    monitors.deliver(true);
    ASSERT_TRUE(testkit::pumpUntil([&] { return networksetup.gate.waiting() == 1; }));
    monitors.deliver(false);
    ASSERT_TRUE(testkit::pumpUntil([&] { return clock.pendingCount() == 1; }));
    networksetup.gate.open();
    settle();
    EXPECT_EQ(handoffs().size(), 1);
    // The late report writes its handoff entry but leaves the new outage's single pending timer in
    // place.
    EXPECT_EQ(clock.pendingCount(), 1u);
    advanceTo(7);
    // The new outage began at 2 s, so its first join is at 7.
    EXPECT_EQ(joinTimes(), std::vector<double>{7});
}

// --- Lifecycle ----------------------------------------------------------------------------

TEST_F(NetworkFailoverTest, StartsOnceAndStartsAfreshAfterAStop) {
    build();
    start();
    // A second start while already started changes nothing: there is still one monitor and one
    // password read.
    finishVoid(failover->start());
    settle();
    EXPECT_EQ(monitors.made.size(), 1u);
    EXPECT_EQ(keychain->reads(), 1) << "one password prefetch per start";
    EXPECT_TRUE(logged("info: wifi interface en0"));
    EXPECT_TRUE(logged("info: network failover started (wifi en0)"));

    // A stop cancels the monitor. A new start makes a new monitor and reads the password again,
    // but reuses the Wi-Fi device found earlier.
    failover->stop();
    EXPECT_TRUE(monitors.made.front()->cancelled);
    start();
    EXPECT_EQ(monitors.made.size(), 2u);
    EXPECT_EQ(keychain->reads(), 2);
    EXPECT_EQ(networksetup.calls.count("-listallhardwareports"), 1) << "the device is kept";

    // An event sent to the first, cancelled monitor must not open an outage.
    monitors.deliver(false, 0);
    settle();
    EXPECT_FALSE(failover->machine().outageStart()) << "a replaced monitor is not heard";
}

TEST_F(NetworkFailoverTest, AStopWhileTheDeviceIsLookedUpLeavesItUnstarted) {
    build();
    networksetup.held = {"-listallhardwareports"};
    networksetup.gate.close();
    std::optional<bool> done;
    // The start is wrapped in a coroutine that records its completion, so the test can keep
    // pumping while the device lookup is held.
    auto starting = [](QCoro::Task<void> task, std::optional<bool>& done) -> QCoro::Task<void> {
        co_await task;
        done = true;
    }(failover->start(), done);
    (void)starting;
    ASSERT_TRUE(testkit::pumpUntil([&] { return networksetup.gate.waiting() == 1; }));
    failover->stop();
    networksetup.gate.open();
    ASSERT_TRUE(testkit::pumpUntil([&] { return done.has_value(); }));
    // A stop during the lookup leaves the service unstarted, with no monitor made and no keychain
    // read.
    EXPECT_FALSE(failover->isStarted());
    EXPECT_TRUE(monitors.made.empty());
    EXPECT_EQ(keychain->reads(), 0);
}

TEST_F(NetworkFailoverTest, WiFiAlreadyDownAtStartBeginsAnOutage) {
    build();
    // The first path report comes in unsatisfied, so the outage starts at 0 and the first join is
    // at 5.
    start(false);
    EXPECT_TRUE(logged("info: wifi path unsatisfied"));
    EXPECT_EQ(failover->machine().outageStart(), at(0));
    advanceTo(5);
    EXPECT_EQ(joinTimes(), std::vector<double>{5});
}

TEST_F(NetworkFailoverTest, WithoutAWiFiDeviceItStartsButNeitherJoinsNorPowerCycles) {
    // The port list holds only Ethernet, so no Wi-Fi interface is found.
    networksetup.answers["-listallhardwareports"] =
        ShellResult{0, "Hardware Port: Ethernet\nDevice: en1\n", {}};
    build();
    start();
    EXPECT_TRUE(logged("error: could not find a Wi-Fi port in networksetup -listallhardwareports"));
    EXPECT_TRUE(logged("info: network failover started (wifi unresolved)"));
    wifiDown();
    advanceTo(45);
    EXPECT_TRUE(joiner().calls.empty());
    EXPECT_TRUE(kicker().at.empty());
    // By 45 s each of the attempts at 5, 10, 20 and 40 is skipped and logged, and no power cycle
    // runs.
    EXPECT_EQ(logCount("error: hotspot join skipped: no Wi-Fi interface"), 4);
}

// --- Phone alerts -------------------------------------------------------------------------

TEST_F(NetworkFailoverTest, RaisesTheAlertThatFitsTheLostNetwork) {
    // The visible Wi-Fi name is the hotspot itself, so losing it raises hotspotLost, and by 10 s
    // two such alerts carry the outage start.
    visibleName = "Phone";
    build();
    start();
    wifiDown();
    advanceTo(10);
    EXPECT_EQ(alerts.raised, (std::vector<Raised>{{PhoneAlertKind::hotspotLost, {}, at(0)},
                                                  {PhoneAlertKind::hotspotLost, {}, at(0)}}));

    wifiUp();
    alerts.raised.clear();
    // A blank SSID counts as no hotspot configured, so the alert becomes networkLostNoHotspot and
    // the join is skipped.
    config.hotspotSSID = "  ";
    wifiDown();
    advanceTo(20);
    EXPECT_EQ(alerts.raised,
              (std::vector<Raised>{{PhoneAlertKind::networkLostNoHotspot, {}, at(10)},
                                   {PhoneAlertKind::networkLostNoHotspot, {}, at(10)}}));
    EXPECT_TRUE(logged("info: hotspot join skipped: no hotspotSSID configured"));
}

// --- Passwords ----------------------------------------------------------------------------

TEST_F(NetworkFailoverTest, ThePasswordComesFromTheKeychainThenTheSessionCopyThenTheSystem) {
    // The system lists the hotspot with surrounding whitespace, and that still counts as the same
    // network.
    useKnownNetworks({" Phone\t"});
    build();
    start();
    wifiDown();
    advanceTo(5);
    ASSERT_EQ(joiner().calls.size(), 1u);
    EXPECT_EQ(joiner().calls.back().password, "secret");

    keychain->fail("Phone", -25308); // the login keychain is locked
    advanceTo(10);
    ASSERT_EQ(joiner().calls.size(), 2u);
    EXPECT_EQ(joiner().calls.back().password, "secret");
    // When a later read fails, the password read earlier in the session is used for the join.
    EXPECT_TRUE(logged("info: hotspot password read failed now (This build of Wyndlark can't "
                       "read the saved hotspot password (it was saved by another build, or the "
                       "login keychain is locked). Enter it again in Settings.); using the one "
                       "read earlier in this session"));

    keychain->fail("Phone", 0);
    keychain->erase("Phone"); // deleted in the settings: the session copy is not used again
    advanceTo(20);
    ASSERT_EQ(joiner().calls.size(), 3u);
    // With no keychain password and no session copy, the join passes no password and relies on the
    // one the system keeps for this known network.
    EXPECT_EQ(joiner().calls.back().password, std::nullopt);
    EXPECT_TRUE(logged("info: hotspot Phone: joining with the password macOS keeps"));
    // That case raises no password report.
    EXPECT_FALSE(failover->passwordReport());
}

TEST_F(NetworkFailoverTest, WithNoUsablePasswordTheProblemIsReportedOncePerNetworkPerOutage) {
    useKnownNetworks({"phone"}); // another letter case is another network
    keychain->erase("Phone");
    build();
    start();
    const HotspotPasswordReport missing{"Phone", HotspotPasswordProblem::Missing{}};
    // The prefetch at start already finds the password missing, sets the report and posts the
    // not-ready notice once.
    EXPECT_EQ(failover->passwordReport(), missing);
    EXPECT_EQ(notifier.titled("Hotspot backup not ready").size(), 1u);

    wifiDown();
    advanceTo(10);
    EXPECT_TRUE(joiner().calls.empty());
    // Both attempts, at 5 and 10, are skipped, but the not-joined notice and the phone alert go
    // out only once for this outage.
    EXPECT_EQ(logCount("error: hotspot join skipped: No hotspot password is saved. Enter it in "
                       "Settings."),
              2);
    EXPECT_EQ(notifier.titled("Hotspot not joined"),
              (std::vector<Posted>{
                  {"Hotspot not joined", "No hotspot password is saved. Enter it in Settings."}}));
    EXPECT_EQ(alerts.raised,
              (std::vector<Raised>{{PhoneAlertKind::networkLostNoHotspot, {}, at(0)}}));

    // Saved in the settings, but still unreadable: the user hears of it again.
    failover->passwordChanged({"Phone", std::nullopt}, " Phone ");
    EXPECT_FALSE(failover->passwordReport());
    keychain->fail("Phone", -25293);
    advanceTo(20);
    EXPECT_EQ(notifier.titled("Hotspot not joined").size(), 2u);
    EXPECT_EQ(failover->passwordReport(),
              (HotspotPasswordReport{"Phone", HotspotPasswordProblem::Unreadable{}}));

    // A new outage may notify again.
    wifiUp();
    wifiDown();
    advanceTo(25);
    EXPECT_EQ(notifier.titled("Hotspot not joined").size(), 3u);
    // No join happens at any point, because no password was ever usable.
    EXPECT_TRUE(joiner().calls.empty());
}

// A save for another network leaves the report standing; it may only narrow what was notified.
TEST_F(NetworkFailoverTest, APasswordSavedForAnotherNetworkKeepsWhatWasNotifiedAndAddsNothing) {
    enum class SavedWhen { beforeTheOutage, afterTheNotification };
    // Both orders are run: the unrelated save before the outage, and after the first skipped join
    // at 5.
    for (const SavedWhen when : {SavedWhen::beforeTheOutage, SavedWhen::afterTheNotification}) {
        SCOPED_TRACE(when == SavedWhen::beforeTheOutage ? "before" : "after");
        useKnownNetworks({});
        keychain->erase("Phone");
        notifier.posted.clear();
        alerts.raised.clear();
        build();
        start();
        const HotspotPasswordReport missing{"Phone", HotspotPasswordProblem::Missing{}};
        ASSERT_EQ(failover->passwordReport(), missing) << "the report of the session start";
        const double base = now();
        if (when == SavedWhen::beforeTheOutage) {
            failover->passwordChanged({"Other", std::nullopt}, "Phone");
        }
        wifiDown();
        advanceTo(base + 5);
        if (when == SavedWhen::afterTheNotification) {
            failover->passwordChanged({"Other", std::nullopt}, "Phone");
        }
        advanceTo(base + 10);

        // The report stays Missing, and one notice and one alert are all that go out.
        EXPECT_EQ(failover->passwordReport(), missing);
        EXPECT_EQ(notifier.titled("Hotspot not joined"),
                  (std::vector<Posted>{{"Hotspot not joined",
                                        "No hotspot password is saved. Enter it in Settings."}}));
        EXPECT_EQ(alerts.raised,
                  (std::vector<Raised>{{PhoneAlertKind::networkLostNoHotspot, {}, at(base)}}));
        failover->stop();
        settle();
    }
}

TEST_F(NetworkFailoverTest, AReportThatWaitedForTheSystemsAnswerIsDroppedWhenOvertaken) {
    enum class Overtaken { stop, recovery };
    for (const Overtaken overtaken : {Overtaken::stop, Overtaken::recovery}) {
        SCOPED_TRACE(overtaken == Overtaken::stop ? "stop" : "recovery");
        useKnownNetworks({});
        keychain->erase("Phone");
        notifier.posted.clear();
        alerts.raised.clear();
        build();
        start();
        wifiDown();
        // The attempt at 5 s is held in the known-network lookup, so the stop or recovery lands
        // before the system's answer.
        advanceTo(now() + 4);
        log.clear();
        knownGate.close();
        clock.advance(Seconds(1));
        ASSERT_TRUE(testkit::pumpUntil([&] { return knownGate.waiting() == 1; }));
        if (overtaken == Overtaken::stop) {
            failover->stop();
        } else {
            monitors.deliver(true);
            ASSERT_TRUE(testkit::pumpUntil([&] { return !recoveries.empty(); }));
        }
        knownGate.open();
        settle();
        // Nothing from the overtaken attempt reaches the notifier, the alerts or the log, and no
        // power cycle follows.
        EXPECT_TRUE(notifier.titled("Hotspot not joined").empty());
        EXPECT_TRUE(alerts.raised.empty());
        EXPECT_TRUE(log.tagged().filter("hotspot join skipped").isEmpty());
        EXPECT_TRUE(kicker().at.empty());
        failover->stop();
        settle();
        // The recovery callbacks of this round are cleared so the next round starts with none.
        recoveries.clear();
    }
}

TEST_F(NetworkFailoverTest, ThePrefetchAtStartReportsOnlyWhatTheSystemCannotCover) {
    // Readable: quietly kept for the session.
    build();
    start();
    EXPECT_TRUE(log.tagged().filter("hotspot").isEmpty());
    EXPECT_TRUE(notifier.posted.empty());
    EXPECT_TRUE(reports.empty());
    failover->stop();

    // Missing, but the system knows the network.
    keychain->erase("Phone");
    useKnownNetworks({"Phone"});
    start();
    // When the system knows the network, a missing password is only logged, with no notice and no
    // report.
    EXPECT_TRUE(logged("info: hotspot Phone: no password readable in Wyndlark (No hotspot "
                       "password is saved. Enter it in Settings.); macOS knows the network and "
                       "joins with its own"));
    EXPECT_TRUE(notifier.posted.empty());
    EXPECT_FALSE(failover->passwordReport());
    failover->stop();

    // Missing, and unknown to the system.
    useKnownNetworks({});
    start();
    // When the system does not know it, an error is logged, a not-ready notice is posted and the
    // report is passed to the observers.
    EXPECT_TRUE(logged("error: hotspot password at session start: No hotspot password is saved. "
                       "Enter it in Settings."));
    EXPECT_EQ(notifier.posted,
              (std::vector<Posted>{{"Hotspot backup not ready",
                                    "No hotspot password is saved. Enter it in Settings."}}));
    const HotspotPasswordReport missing{"Phone", HotspotPasswordProblem::Missing{}};
    EXPECT_EQ(reports, (std::vector<std::optional<HotspotPasswordReport>>{missing}));
    failover->stop();
    EXPECT_EQ(reports.back(), std::nullopt) << "a stop withdraws the report";

    // The hotspot is changed in the settings while the system is asked: nothing is reported.
    notifier.posted.clear();
    // The known-network lookup of a fresh start is held while the SSID changes, so the finding
    // about the old name is dropped.
    knownGate.close();
    finishVoid(failover->start());
    monitors.deliver(true);
    ASSERT_TRUE(testkit::pumpUntil([&] { return knownGate.waiting() == 1; }));
    config.hotspotSSID = "Other";
    knownGate.open();
    settle();
    EXPECT_TRUE(notifier.posted.empty());
    EXPECT_FALSE(failover->passwordReport());
}

// --- Wi-Fi names --------------------------------------------------------------------------

TEST_F(NetworkFailoverTest, TheCurrentNetworkFallsBackToNetworksetupWhenTheNameIsHidden) {
    build();
    visibleName = "Cafe";
    // A visible name is used directly, and only the interface lookup runs.
    EXPECT_EQ(testkit::finish(failover->currentSSID()), "Cafe");
    EXPECT_EQ(networksetup.calls, QStringList{"-listallhardwareports"});

    visibleName.clear();
    // With the name hidden, the networksetup output is parsed: the label is removed and the outer
    // whitespace trimmed, while inner spaces are kept.
    networksetup.answers["-getairportnetwork"] =
        ShellResult{0, "Current Wi-Fi Network:  Bob’s  Phone \t\n", {}};
    EXPECT_EQ(testkit::finish(failover->currentSSID()), "Bob’s  Phone");
    networksetup.answers["-getairportnetwork"] = std::unexpected(
        CommandError(ShellTimeoutError::timedOut("/usr/sbin/networksetup", Seconds(5))));
    // A timed-out command gives no name and logs the error.
    EXPECT_EQ(testkit::finish(failover->currentSSID()), std::nullopt);
    EXPECT_TRUE(logged("error: getairportnetwork failed: /usr/sbin/networksetup did not finish "
                       "within 5 s"));
    // The query names the interface found earlier.
    EXPECT_EQ(networksetup.calls.back(), "-getairportnetwork en0");
}

TEST_F(NetworkFailoverTest, AFailedDeviceLookUpIsLoggedAndTriedAgainLater) {
    networksetup.answers["-listallhardwareports"] =
        std::unexpected(CommandError(ShellError{"/usr/sbin/networksetup", "No such file"}));
    build();
    // The failed lookup is not kept, so the next call runs it again and finds en0.
    EXPECT_EQ(testkit::finish(failover->currentSSID()), std::nullopt);
    EXPECT_TRUE(logged("error: listallhardwareports failed: could not launch "
                       "/usr/sbin/networksetup: No such file"));
    networksetup.answers["-listallhardwareports"] =
        ShellResult{0, "Hardware Port: Wi-Fi\nDevice: en0\n", {}};
    visibleName = "Cafe";
    EXPECT_EQ(testkit::finish(failover->currentSSID()), "Cafe");
    EXPECT_EQ(failover->wifiInterface(), "en0");
}

TEST_F(NetworkFailoverTest, PreferredNetworksComeFromNetworksetupWhateverItsStatus) {
    // A non-zero exit status and stderr noise are ignored; the indented lines after the header are
    // the networks.
    networksetup.answers["-listpreferredwirelessnetworks"] =
        ShellResult{10, "Preferred networks on en0:\n\tHome\n", "noise"};
    EXPECT_EQ(testkit::finish(NetworkFailover::preferredNetworks("en0", networksetup.runner())),
              QStringList{"Home"});
    networksetup.answers["-listpreferredwirelessnetworks"] = std::unexpected(
        CommandError(ShellTimeoutError::timedOut("/usr/sbin/networksetup", Seconds(5))));
    // Only a command that fails to run at all gives nullopt and logs the error.
    EXPECT_EQ(testkit::finish(NetworkFailover::preferredNetworks("en0", networksetup.runner())),
              std::nullopt);
    EXPECT_TRUE(logged("error: listpreferredwirelessnetworks failed: /usr/sbin/networksetup did "
                       "not finish within 5 s"));
}

} // namespace
} // namespace wyndlark
