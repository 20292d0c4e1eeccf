/*
 * Tests the live panel source over a session manager fixture, a recording status source, a
 * Location permission, the strip's menu-bar model and an optional settings hub. It re-reads status
 * only on refresh and emits changed only when what it shows differs. It picks its countdown from
 * the model's pending text, the session or the starting phase. It saves edits made through update
 * and then tells the hub which area they touch. The fixture builds the source lazily so a test can
 * set its fakes first, while the table-driven test builds one source per case to vary the hub.
 */
#include "app/ui/panel/LivePanelSource.h"
#include "app/network/LocationPermission.h"
#include "app/ui/strip/MenuBarModel.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ui/FakeSettingsHub.h"
#include "support/ui/ManagerFixture.h"
#include "support/ui/RecordingStatusSource.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <vector>

namespace wyndlark::ui {
namespace {

using platform::LocationAuthorization;

// The live source over a session manager with fakes, a status the test sets, the strip's model
// and a Location permission the test sets.
class LivePanelSourceTest : public ::testing::Test {
protected:
    // The config is moved into the manager fixture; the default is a default-constructed Config.
    explicit LivePanelSourceTest(Config config = Config())
        : m_fixture(std::move(config)) {}

    // Only the first call builds the source, so withHub counts only then; a test wanting no hub
    // must pass false on its very first call.
    LivePanelSource& source(bool withHub = true) {
        if (!m_source) {
            m_source = std::make_unique<LivePanelSource>(*m_fixture.manager, m_status, &m_location,
                                                         m_model, nullptr, *m_fixture.configFile,
                                                         withHub ? &m_hub : nullptr);
        }
        return *m_source;
    }
    // Goes through setConfig with a copy of the manager's current config, so every other field
    // keeps the value the manager holds.
    void setHotspot(const QString& name) {
        Config config = m_fixture.manager->config();
        config.hotspotSSID = name;
        m_fixture.manager->setConfig(config);
    }

    testkit::ManagerFixture m_fixture;
    testkit::RecordingStatusSource m_status;
    // Starts denied, with a request callback that does nothing; tests change it through
    // locationManagerDidChangeAuthorization.
    LocationPermission m_location{LocationAuthorization::denied, [] {}};
    MenuBarModel m_model;
    testkit::FakeSettingsHub m_hub;
    // Declared last so it is destroyed first, before the fixture, status, permission, model and
    // hub passed to its constructor.
    std::unique_ptr<LivePanelSource> m_source;
};

TEST_F(LivePanelSourceTest, ARefreshRereadsTheStatusAndNotifiesOnlyForADifference) {
    const ThrottledBrowser chrome{"com.google.Chrome", "Chrome"};
    m_status.values.setThrottledBrowsers({chrome});
    m_status.values.setLidClosed(true);
    m_status.watts = 4.0;
    // The spy exists before the first refresh so that refresh's changed signal is counted.
    QSignalSpy changes(&source(), &PanelSource::changed);

    // One refresh asks the status source for refreshInstant and then refreshOnDemand, in that
    // order; lid closed at 4.0 W becomes one detail line, and the throttled browser becomes one
    // notice whose action relaunches it.
    source().refresh();
    EXPECT_EQ(m_status.calls, (QStringList{"refreshInstant", "refreshOnDemand"}));
    EXPECT_EQ(source().details(), QStringList{QString::fromUtf8("Lid: closed · 4.0 W")});
    ASSERT_EQ(source().notices().size(), 1);
    EXPECT_EQ(source().notices()[0].action,
              std::optional<PanelNotice::Action>(PanelNotice::RelaunchBrowser{chrome}));
    EXPECT_EQ(changes.count(), 1);

    // Same status again, so the shown lists are equal and no further changed signal is expected.
    source().refresh();
    EXPECT_EQ(changes.count(), 1) << "nothing changed";

    // Between refreshes the lists stay as they were; the next refresh takes the change.
    m_status.values.setThrottledBrowsers({});
    // The baseline is taken after the status edit, so the final count covers only the refresh's
    // own notification.
    const int afterStatus = static_cast<int>(changes.count());
    EXPECT_EQ(source().notices().size(), 1);
    source().refresh();
    EXPECT_TRUE(source().notices().isEmpty());
    EXPECT_EQ(changes.count(), afterStatus + 1);
}

// A hotspot name of spaces is no hotspot: the hub, the menu and the settings read it so too.
TEST_F(LivePanelSourceTest, TheLocationNoticeFollowsTheTrimmedHotspotAndThePermission) {
    const QString notice = QStringLiteral("Location permission is missing for the hotspot");
    // Gathers only the notice texts, so the checks ignore each notice's action.
    const auto texts = [&] {
        QStringList found;
        for (const PanelNotice& n : source().notices()) {
            found << n.text;
        }
        return found;
    };
    // Spaces only: no notice is expected, even with Location still denied.
    setHotspot(QStringLiteral("   "));
    source().refresh();
    EXPECT_EQ(texts(), QStringList());
    setHotspot(QStringLiteral("Phone"));
    source().refresh();
    EXPECT_EQ(texts(), QStringList{notice});
    // Granting always-on authorization clears the notice at the next refresh, although the hotspot
    // stays set.
    m_location.locationManagerDidChangeAuthorization(LocationAuthorization::authorizedAlways);
    source().refresh();
    EXPECT_EQ(texts(), QStringList());
}

TEST_F(LivePanelSourceTest, TheCountdownPrefersThePendingThenTheSessionsThenStarting) {
    // The expected order is a pending countdown, then the session's countdown, then the starting
    // text, then empty.
    QSignalSpy changes(&source(), &PanelSource::changed);
    EXPECT_EQ(source().countdownText(), QString()) << "no session, nothing pending";
    EXPECT_FALSE(source().isStarting());

    m_model.setPhase(PhaseStarting{});
    EXPECT_TRUE(source().isStarting());
    EXPECT_EQ(source().countdownText(), QString::fromUtf8("Starting…"));
    m_model.setPendingCountdown(QStringLiteral("1:30:00"));
    EXPECT_EQ(source().countdownText(), "1:30:00");
    // Two notifications, one for the phase becoming starting and one for the pending text, so
    // model changes reach the source's changed signal.
    EXPECT_EQ(changes.count(), 2);

    // A session starts while the pending text is still set, showing that the pending text outranks
    // even a live session.
    testkit::finish(m_fixture.manager->start(600));
    ASSERT_TRUE(source().session().has_value());
    EXPECT_TRUE(source().isActive());
    EXPECT_EQ(source().countdownText(), "1:30:00") << "a pending countdown wins over all";
    // With the pending text cleared, the countdown is the manager's own text, and it is not empty
    // while the session runs.
    m_model.setPendingCountdown(std::nullopt);
    EXPECT_EQ(source().countdownText(), m_fixture.manager->countdownText());
    EXPECT_FALSE(source().countdownText().isEmpty());
    EXPECT_GT(changes.count(), 3) << "the session and the countdown notify too";
    // Ends the session so no session outlives the test.
    testkit::finish(m_fixture.manager->end(EndReason::user));
}

// Each case applies one edit through update and expects the manager and the saved file both to
// hold the edited copy. The hub hears powerChanged for the lid Low Power option and
// agentModeChanged for the agent rule, with power first when both change. It hears nothing for an
// option outside its concern or when there is no hub.
TEST_F(LivePanelSourceTest, AnUpdateSavesAChangeAndTellsTheHubWhatItConcerns) {
    struct Case {
        const char* name;
        std::function<void(Config&)> edit;
        bool withHub;
        QStringList told;
    };
    const std::vector<Case> cases = {
        {"Low Power on lid close",
         [](Config& c) { c.lowPowerOnLidClose = !c.lowPowerOnLidClose; },
         true,
         {"powerChanged"}},
        {"the agent rule",
         [](Config& c) { c.endWhenAgentsIdle = !c.endWhenAgentsIdle; },
         true,
         {"agentModeChanged"}},
        {"both, power first",
         [](Config& c) {
             // The agent rule is flipped before power here, so the expected order shows the hub
             // calls do not follow the order of the edit.
             c.endWhenAgentsIdle = !c.endWhenAgentsIdle;
             c.lowPowerOnLidClose = !c.lowPowerOnLidClose;
         },
         true,
         {"powerChanged", "agentModeChanged"}},
        {"an option the hub has no part in",
         [](Config& c) { c.muteOnLidClose = !c.muteOnLidClose; },
         true,
         {}},
        {"no hub", [](Config& c) { c.lowPowerOnLidClose = !c.lowPowerOnLidClose; }, false, {}},
    };
    for (const Case& c : cases) {
        // A fresh fixture and hub per case keep one case's saved file and hub calls out of the
        // next; no Location permission is passed.
        testkit::ManagerFixture fixture;
        testkit::FakeSettingsHub hub;
        LivePanelSource live(*fixture.manager, m_status, nullptr, m_model, nullptr,
                             *fixture.configFile, c.withHub ? &hub : nullptr);
        // The expectation is the starting config with the same edit applied.
        Config expected = fixture.manager->config();
        c.edit(expected);

        live.update(c.edit);
        EXPECT_EQ(fixture.manager->config(), expected) << c.name;
        EXPECT_EQ(fixture.savedConfig(), expected) << c.name;
        EXPECT_EQ(hub.calls, c.told) << c.name;
    }
}

TEST_F(LivePanelSourceTest, AnEqualEditDoesNothingAndAFailedSaveKeepsTheChange) {
    QSignalSpy published(m_fixture.manager.get(), &SessionManager::configChanged);
    const bool low = m_fixture.manager->config().lowPowerOnLidClose;
    // Writing the value it already has leaves the config equal, so nothing is published, saved or
    // sent to the hub.
    source().update([low](Config& c) { c.lowPowerOnLidClose = low; });
    EXPECT_EQ(published.count(), 0);
    // The config file does not exist yet, which shows no save ran.
    EXPECT_FALSE(QFile::exists(m_fixture.configPath()));
    EXPECT_TRUE(m_hub.calls.isEmpty());

    // A folder where config.json belongs: no write can replace it.
    ASSERT_TRUE(QDir(m_fixture.configPath()).mkpath("inside"));
    testkit::LogCapture log;
    // The in-memory change and the configChanged signal still happen, one error is logged with the
    // save prefix, and the hub is still told.
    source().update([low](Config& c) { c.lowPowerOnLidClose = !low; });
    EXPECT_EQ(m_fixture.manager->config().lowPowerOnLidClose, !low);
    EXPECT_EQ(published.count(), 1);
    const QStringList errors = log.messages(LogLevel::error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("could not save config: ")) << errors[0].toStdString();
    EXPECT_EQ(m_hub.calls, QStringList{"powerChanged"}) << "the change stands";
}

} // namespace
} // namespace wyndlark::ui
