#include "HarnessRun.h"
#include "app/state/Config.h"

#include <chrono>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using namespace std::chrono_literals;
using testkit::pumpUntil;

// A session on a machine running on its battery, driven through the harness with the power
// stand-ins: the floor rules switch Low Power Mode and end the session.
class PowerEndToEndTest : public testkit::HarnessMachineTest {
protected:
    void SetUp() override {
        HarnessMachineTest::SetUp();
        sim({"battery", "80"});
    }

    std::unique_ptr<testkit::Harness> startSession(const QString& fault = {}) {
        auto run = harness(fault);
        run->send("start 600");
        EXPECT_TRUE(run->waitFor("done: start 600")) << run->output().toStdString();
        EXPECT_TRUE(run->output().contains("\nsession: 2")) << run->output().toStdString();
        return run;
    }
    [[nodiscard]] bool lowPowerMode(bool on) const {
        return show().contains(on ? "\nlowpowermode 1\n" : "\nlowpowermode 0\n");
    }
    [[nodiscard]] bool lowPowerOursAndOn() const {
        const auto state = journal();
        return state && state->lowPowerSetByUs && lowPowerMode(true);
    }
};

TEST_F(PowerEndToEndTest, LowPowerModeFollowsTheFloorAndTheCharger) {
    auto run = startSession();
    sim({"battery", "35"});
    ASSERT_TRUE(pumpUntil([&] { return lowPowerOursAndOn(); }, testkit::kStateLimit))
        << run->output().toStdString();
    EXPECT_TRUE(
        run->waitFor("notification: Low Power Mode on | Battery at 35%, below the 40% floor."))
        << run->output().toStdString();

    sim({"battery", "35", "--charging"});
    ASSERT_TRUE(run->waitFor("notification: Low Power Mode off | Charger connected."))
        << run->output().toStdString();
    EXPECT_TRUE(lowPowerMode(false));
    EXPECT_FALSE(journal()->lowPowerSetByUs);
}

// The application dies with our Low Power Mode on: the agent sets it back.
TEST_F(PowerEndToEndTest, KilledWithLowPowerModeOnTheAgentSwitchesItOff) {
    auto run = startSession();
    sim({"battery", "35"});
    ASSERT_TRUE(pumpUntil([&] { return lowPowerOursAndOn(); }, testkit::kStateLimit))
        << run->output().toStdString();
    run->killHard();

    expireSession();
    runAgentNow();
    EXPECT_TRUE(pumpUntil(
        [&] { return lowPowerMode(false) && show().contains("\nSleepDisabled 0\n"); }, 60s))
        << show().toStdString();
    EXPECT_TRUE(
        pumpUntil([&] { return journal() == RuntimeState::clean(); }, testkit::kStateLimit));
}

// Each floor ends the session with its own text; an unreadable battery only at its second miss.
TEST_F(PowerEndToEndTest, EachFloorEndsTheSessionWithItsText) {
    struct Case {
        QList<QStringList> changes;
        QString body;
    };
    const Case cases[] = {
        {{{"battery", "9"}}, "Battery fell below 10%."},
        {{{"thermal", "critical"}}, "Thermal state is critical."},
        {{{"battery", "unreadable"}, {"battery", "unreadable"}},
         "The battery level could not be read twice in a row, so the 10% floor could not be "
         "applied."},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.body.toStdString());
        sim({"battery", "80"});
        sim({"thermal", "nominal"});
        auto run = startSession();
        for (const QStringList& change : item.changes) {
            ASSERT_FALSE(run->output().contains("notification: Session ended"))
                << run->output().toStdString();
            sim(change);
            // Each write is a reading of its own.
            pumpUntil([] { return false; }, 500ms);
        }
        ASSERT_TRUE(run->waitFor("notification: Session ended | " + item.body))
            << run->output().toStdString();
        EXPECT_TRUE(pumpUntil([&] { return !sessionFileExists(); }, testkit::kStateLimit));
        EXPECT_TRUE(pumpUntil([&] { return show().contains("\nSleepDisabled 0\n"); },
                              testkit::kStateLimit));
    }
}

// Killed between journaling an App Nap override and writing it: the preference is unchanged, the
// journal holds the override, and the next run's restore puts the preference back as it was.
TEST_F(PowerEndToEndTest, KilledBeforeTheAppNapWriteTheNextRunRestoresThePreference) {
    Config config;
    config.agentList = {"org.example.Agent"};
    config.disableAppNapForAgents = true;
    writeConfig(config);
    sim({"prefs", "set", "org.example.Agent", "NSAppSleepDisabled", "-bool", "false"});

    auto run = harness("before-appnap-write");
    run->send("start 600");
    ASSERT_TRUE(run->waitFor("fault: before-appnap-write")) << run->output().toStdString();
    run->killHard();
    ASSERT_TRUE(journal());
    EXPECT_EQ(journal()->appNapOverrides,
              (std::vector<AppNapOverride>{{"org.example.Agent", false}}));
    EXPECT_TRUE(show().contains("\npreferences org.example.Agent NSAppSleepDisabled=false\n"))
        << show().toStdString();

    expireSession();
    auto next = harness();
    next->send("reconcile");
    ASSERT_TRUE(next->waitFor("reconciled")) << next->output().toStdString();
    EXPECT_TRUE(show().contains("\npreferences org.example.Agent NSAppSleepDisabled=false\n"))
        << show().toStdString();
    EXPECT_EQ(journal(), RuntimeState::clean());
}

} // namespace
} // namespace wyndlark
