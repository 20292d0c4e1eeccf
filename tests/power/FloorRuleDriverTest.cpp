/*
 * Drives FloorRuleDriver through sequences of battery, charging, thermal and lid readings against
 * a fake session. It checks which Low Power Mode switches the driver asks for, which notifications
 * it posts, which phone alerts it raises and which session ends it requests. FakeSession records
 * every switch and end, refuses to switch on what is already on or to switch off what is not ours,
 * and can run a hook in the middle of a switch. Each step is awaited with testkit::finish, and
 * posted() and raised() drain what was recorded, so each check sees only what happened since the
 * previous read.
 */
#include "app/power/FloorRuleDriver.h"
#include "support/CapturedLog.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/RecordingNotifier.h"
#include "support/RecordingPhoneAlerts.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using platform::ThermalState;
using testkit::RecordingNotifier;
using testkit::RecordingPhoneAlerts;
using Posted = RecordingNotifier::Posted;
using Raised = RecordingPhoneAlerts::Raised;

// Switches Low Power Mode as the session manager does: on only when it is off, off only when it
// is ours. `refuse` stands for a transaction that could not run.
class FakeSession final : public FloorRuleSession {
public:
    // end() clears this flag. Tests also clear it directly to model a session that is over.
    bool active = true;
    // config() returns this by value, so an edit here affects only the next run.
    Config settings;
    // A successful switch sets this to the requested value, so switching off also gives up
    // ownership.
    bool ours = false;
    // Low Power Mode is on, ours or the user's.
    bool lowPowerOn = false;
    // Makes setLowPower fail even where the ownership rules would let it succeed.
    bool refuse = false;
    // Each requested switch is recorded in order, refused ones included, because it is pushed
    // before any check.
    std::vector<bool> switches;
    std::vector<EndReason> ends;
    // Runs inside every switch, before its result.
    std::function<void()> duringSwitch;

    // Switch on below 40%, end below 10%, with the thermal and lid rules on, matching the base
    // config of the rules table tests.
    FakeSession() {
        settings.lowPowerFloor = 40;
        settings.endFloor = 10;
        settings.thermalRules = true;
        settings.lowPowerOnLidClose = true;
    }
    bool isActive() const override { return active; }
    Config config() const override { return settings; }
    bool lowPowerSetByUs() const override { return ours; }
    QCoro::Task<bool> setLowPower(bool on) override {
        switches.push_back(on);
        if (duringSwitch) {
            duringSwitch();
        }
        // A switch is refused when refusal is forced, when switching on a mode already on (the
        // user's or ours), or when switching off a mode not ours. Each refusal returns false
        // without touching any state.
        if (refuse || (on && lowPowerOn) || (!on && !ours)) {
            co_return false;
        }
        lowPowerOn = on;
        // Switching on makes the mode ours and switching off drops ownership, so here ours and
        // lowPowerOn always change together.
        ours = on;
        co_return true;
    }
    QCoro::Task<void> end(EndReason reason) override {
        // Records the reason and deactivates, so later runs see an ended session.
        ends.push_back(reason);
        active = false;
        co_return;
    }
};

class FloorRuleDriverTest : public ::testing::Test {
protected:
    // The defaults describe a machine at nominal temperature with the lid open and an uncancelled
    // token.
    void run(BatteryStatus battery, bool charging, ThermalState thermal = ThermalState::nominal,
             bool lidClosed = false, runtime::CancellationToken token = {}) {
        // The checks that follow assume that testkit::finish has taken the driver's task to
        // completion.
        testkit::finish(m_driver.run(battery, charging, thermal, lidClosed, token));
    }
    // The notifications and alerts so far, forgotten once read.
    std::vector<Posted> posted() { return std::exchange(m_notifier.posted, {}); }
    // std::exchange returns the recorded list and leaves an empty one behind.
    std::vector<Raised> raised() { return std::exchange(m_alerts->raised, {}); }

    testkit::CapturedLog m_log;
    std::shared_ptr<FakeSession> m_session = std::make_shared<FakeSession>();
    RecordingNotifier m_notifier;
    std::shared_ptr<RecordingPhoneAlerts> m_alerts = std::make_shared<RecordingPhoneAlerts>();
    // Declared last, so the session, notifier and alerts it is given are already built.
    FloorRuleDriver m_driver{m_session, m_notifier, m_alerts};
};

// 35% and 34% lie below the 40% floor but not below the 10% end floor. kCharger and kAbove are the
// two switch-off texts, chosen by whether the machine is charging.
const BatteryStatus k35 = BatteryStatus::Percent{35};
const BatteryStatus k34 = BatteryStatus::Percent{34};
const Posted kCharger{"Low Power Mode off", "Charger connected."};
const Posted kAbove{"Low Power Mode off", "Back above the floor."};

TEST_F(FloorRuleDriverTest, TheLowBatteryAlertFiresOncePerCrossing) {
    // The first reading below the floor on battery switches on with battery as the cause, posts
    // the level and the floor, and raises one batteryLow alert carrying the percentage.
    run(k35, false);
    EXPECT_EQ(posted(),
              (std::vector<Posted>{{"Low Power Mode on", "Battery at 35%, below the 40% floor."}}));
    EXPECT_EQ(raised(), (std::vector<Raised>{{PhoneAlertKind::batteryLow, 35, std::nullopt}}));

    // Still below the floor: already on for us, and the crossing has been told.
    run(k34, false);
    EXPECT_TRUE(posted().empty());
    EXPECT_TRUE(raised().empty());

    // Plugging in removes the battery cause, so the driver switches off and names the charger; a
    // switch-off raises no alert.
    run(k34, true);
    EXPECT_EQ(posted(), std::vector<Posted>{kCharger});
    EXPECT_TRUE(raised().empty());

    // Unplugged again below the floor: a new crossing.
    run(k34, false);
    EXPECT_EQ(posted(),
              (std::vector<Posted>{{"Low Power Mode on", "Battery at 34%, below the 40% floor."}}));
    EXPECT_EQ(raised(), (std::vector<Raised>{{PhoneAlertKind::batteryLow, 34, std::nullopt}}));
    // The three switches are: on at 35%, off on the charger, and on after unplugging. The 34% run
    // before the charger asked for nothing because the mode was already ours.
    EXPECT_EQ(m_session->switches, (std::vector<bool>{true, false, true}));
}

TEST_F(FloorRuleDriverTest, ReadingsThatAreNotAPercentageLeaveTheCrossingAlone) {
    run(k35, false);
    // Drains the first crossing's alert so that only later alerts are counted.
    raised();
    // Neither re-arms, not even on a charger.
    run(BatteryStatus::Unreadable{1}, true);
    run(BatteryStatus::None{}, true);
    // Still below the floor, yet no alert, since neither the Unreadable nor the None reading in
    // between re-armed the crossing.
    run(k34, false);
    EXPECT_TRUE(raised().empty());

    // Climbing back to the floor re-arms.
    run(BatteryStatus::Percent{40}, false);
    // A miss after reaching 40% keeps the crossing re-armed, so the dip to 35% raises again.
    run(BatteryStatus::Unreadable{1}, false);
    run(k35, false);
    EXPECT_EQ(raised(), (std::vector<Raised>{{PhoneAlertKind::batteryLow, 35, std::nullopt}}));
}

TEST_F(FloorRuleDriverTest, EndsRaiseTheirOwnAlertAndNeverTheLowBatteryOne) {
    struct Case {
        const char* what;
        BatteryStatus battery;
        bool charging;
        ThermalState thermal;
        EndReason reason;
        Raised alert;
    };
    // The alert carries the percentage when the reading is one and nullopt otherwise. At 9% the
    // floor end wins over critical heat, while Unreadable{2} with normal temperature ends for the
    // unreadable battery.
    const std::vector<Case> cases{
        {"empty battery",
         BatteryStatus::Percent{9},
         false,
         ThermalState::critical,
         EndReason::batteryFloor,
         {PhoneAlertKind::sessionEndedBattery, 9, std::nullopt}},
        {"hot",
         BatteryStatus::Percent{30},
         false,
         ThermalState::critical,
         EndReason::thermalCritical,
         {PhoneAlertKind::sessionEndedThermal, 30, std::nullopt}},
        {"hot without a battery reading",
         BatteryStatus::Unreadable{1},
         false,
         ThermalState::critical,
         EndReason::thermalCritical,
         {PhoneAlertKind::sessionEndedThermal, std::nullopt, std::nullopt}},
        {"unreadable twice",
         BatteryStatus::Unreadable{2},
         false,
         ThermalState::nominal,
         EndReason::batteryUnreadable,
         {PhoneAlertKind::sessionEndedBattery, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        // Each case builds its own session, notifier and alerts, so a session ended by one case
        // cannot affect the next.
        auto session = std::make_shared<FakeSession>();
        RecordingNotifier notifier;
        auto alerts = std::make_shared<RecordingPhoneAlerts>();
        FloorRuleDriver driver(session, notifier, alerts);
        testkit::finish(driver.run(c.battery, c.charging, c.thermal, false));
        EXPECT_EQ(session->ends, std::vector<EndReason>{c.reason}) << c.what;
        EXPECT_EQ(alerts->raised, std::vector<Raised>{c.alert}) << c.what;
        // Ending is the whole action: no switch is asked for and nothing is posted.
        EXPECT_TRUE(session->switches.empty()) << c.what;
        EXPECT_TRUE(notifier.posted.empty()) << c.what;
    }
}

TEST_F(FloorRuleDriverTest, HeatThenCoolingAnnouncesBothWays) {
    // At 80% and charging, only heat is a cause, so the message names the thermal state.
    run(BatteryStatus::Percent{80}, true, ThermalState::serious);
    EXPECT_EQ(posted(),
              (std::vector<Posted>{
                  {"Low Power Mode on",
                   "Thermal state is serious. Low Power Mode is on until it cools down."}}));
    // The switch-off text depends on charging, not on which cause went away: kCharger here, and
    // kAbove on battery below, although both times heat was the cause.
    run(BatteryStatus::Percent{80}, true, ThermalState::nominal);
    EXPECT_EQ(posted(), std::vector<Posted>{kCharger});

    run(BatteryStatus::Percent{80}, false, ThermalState::serious);
    // Discards the thermal switch-on message so the next check sees only the switch-off.
    posted();
    run(BatteryStatus::Percent{80}, false, ThermalState::fair);
    EXPECT_EQ(posted(), std::vector<Posted>{kAbove});
    // The heat switches raised no phone alert.
    EXPECT_TRUE(raised().empty());
}

TEST_F(FloorRuleDriverTest, TheLidSwitchesOnlyWithLogLines) {
    // At 9% while charging no battery rule applies, so the closed lid is the only cause. Lid
    // switches appear in the log but are never posted.
    run(BatteryStatus::Percent{9}, true, ThermalState::nominal, true);
    run(BatteryStatus::Percent{9}, true, ThermalState::nominal, false);
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(m_session->switches, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_log.lines(), (std::vector<QString>{"info: low power mode on (lid closed)",
                                                   "info: low power mode off (lid opened)"}));
}

TEST_F(FloorRuleDriverTest, OurLowPowerModeFromAnEarlierRunIsAttributedOrSwitchedOff) {
    // The lid is closed when the rules first run: the lid is recorded as the cause.
    m_session->ours = m_session->lowPowerOn = true;
    // The mode is already on and ours, so the closed lid needs no switch; the run only attributes
    // the mode to the lid.
    run(BatteryStatus::Percent{80}, false, ThermalState::nominal, true);
    EXPECT_TRUE(m_session->switches.empty());
    run(BatteryStatus::Percent{80}, false, ThermalState::nominal, false);
    EXPECT_TRUE(posted().empty());
    // Because the lid was recorded as the cause, the switch-off on opening counts as a lid switch:
    // logged, not posted.
    EXPECT_EQ(m_log.lines(), std::vector<QString>{"info: low power mode off (lid opened)"});

    // No cause was ever seen: the switch-off is announced.
    auto session = std::make_shared<FakeSession>();
    session->ours = session->lowPowerOn = true;
    // A new driver with no cause on record, sharing the fixture's notifier and alerts so that
    // posted() reads what it sends.
    FloorRuleDriver driver(session, m_notifier, m_alerts);
    testkit::finish(driver.run(BatteryStatus::Percent{80}, false, ThermalState::nominal, false));
    EXPECT_EQ(posted(), std::vector<Posted>{kAbove});
}

TEST_F(FloorRuleDriverTest, ASwitchThatDoesNothingIsSilentAndTriedAgain) {
    // The user's own Low Power Mode: asked to switch on, declined, never switched off.
    m_session->lowPowerOn = true;
    // The switch-on is refused because the mode is on but not ours, and a refused switch posts
    // nothing.
    run(k35, false);
    // At 80% there is no cause, but the mode is not ours, so no switch-off is asked for.
    run(BatteryStatus::Percent{80}, false);
    EXPECT_EQ(m_session->switches, std::vector<bool>{true});
    EXPECT_TRUE(posted().empty());

    // A refused transaction: the next change asks again.
    m_session->lowPowerOn = false;
    m_session->refuse = true;
    // The refused switch posts nothing and is not taken as done.
    run(k34, false);
    EXPECT_TRUE(posted().empty());
    m_session->refuse = false;
    // The same reading asks again because the earlier switch had no effect. This time it succeeds
    // and posts once.
    run(k34, false);
    EXPECT_EQ(posted().size(), 1u);
    EXPECT_EQ(m_session->switches, (std::vector<bool>{true, true, true}));
}

TEST_F(FloorRuleDriverTest, NothingIsAnnouncedOnceTheSessionIsOverOrTheRunCancelled) {
    // The session ends while the switch waits for its turn.
    m_session->duringSwitch = [this] { m_session->active = false; };
    // The hook deactivates the session after the switch is recorded but before its result comes
    // back, so even the successful switch posts nothing.
    run(k35, false);
    EXPECT_EQ(m_session->switches, std::vector<bool>{true});
    EXPECT_TRUE(posted().empty());

    m_session->duringSwitch = nullptr;
    // With the session inactive, charging brings no switch-off request.
    run(k34, true);
    EXPECT_EQ(m_session->switches, std::vector<bool>{true});

    m_session->active = true;
    // A token cancelled before the run stops it before critical heat can end the session or
    // anything can switch.
    runtime::CancellationToken cancelled;
    cancelled.cancel();
    run(k34, true, ThermalState::critical, false, cancelled);
    EXPECT_EQ(m_session->switches, std::vector<bool>{true});
    EXPECT_TRUE(m_session->ends.empty());

    m_session.reset();
    run(BatteryStatus::Percent{9}, false);
    // The run at 9% added no alert of its own. The single alert counted is the batteryLow alert
    // from the 35% run, raised although the session went inactive during that switch.
    EXPECT_EQ(raised().size(), 1u); // only the alert of the first crossing
}

TEST_F(FloorRuleDriverTest, WithoutPhoneAlertsTheRulesStillAct) {
    auto session = std::make_shared<FakeSession>();
    // A null alerts pointer is accepted: switches, notifications and session ends still happen.
    FloorRuleDriver driver(session, m_notifier, nullptr);
    testkit::finish(driver.run(k35, false, ThermalState::nominal, false));
    testkit::finish(driver.run(BatteryStatus::Percent{5}, false, ThermalState::nominal, false));
    // Only the 35% switch-on posts. The 5% run is below the end floor and ends the session, which
    // posts nothing.
    EXPECT_EQ(posted().size(), 1u);
    EXPECT_EQ(session->ends, std::vector<EndReason>{EndReason::batteryFloor});
}

} // namespace
} // namespace wyndlark
