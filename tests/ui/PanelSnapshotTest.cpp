/*
 * Tests PanelSnapshot, a value holding what the panel shows at one moment, and what it derives
 * from that value. The derived outputs are the status word, the orb phase, the ring fraction and
 * captions, the end-time lines, the detail lines and the spoken summary. Snapshots are built by
 * hand from idle() and running(), changing one or two fields per state. They are read against a
 * fixed moment in US English or the C locale. The last test fills a FakePanelSource and checks
 * that read() copies each of its values.
 */
#include "app/ui/panel/PanelSnapshot.h"
#include "support/QtPrinters.h"
#include "support/ui/FakePanelSource.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <vector>

namespace wyndlark::ui {
namespace {

using runtime::Seconds;
using Screen = UpdateRules::Screen;

const QLocale kLocale(QLocale::English, QLocale::UnitedStates);

// Builds a wall time from a local hour and minute on one fixed day, so the expected clock texts do
// not depend on when the test runs.
runtime::WallTime localTime(int hour, int minute) {
    const QDateTime at(QDate(2027, 1, 15), QTime(hour, minute));
    return runtime::wallTime(static_cast<double>(at.toSecsSinceEpoch()));
}

// An hour's session from 13:30 to 14:30, looked at halfway; two hours picked.
PanelSnapshot idle() {
    PanelSnapshot snapshot;
    // 7200 s selected: from 14:00 that would end at 4:00 PM, as the idle rows expect.
    snapshot.selected = 7200;
    return snapshot;
}
PanelSnapshot running() {
    PanelSnapshot snapshot = idle();
    snapshot.session = PanelSnapshot::SessionTimes{localTime(13, 30), localTime(14, 30)};
    snapshot.countdownText = QStringLiteral("30:00");
    return snapshot;
}
// Halfway through the running() session, with 30 of its 60 minutes left.
const runtime::WallTime kHalfway = localTime(14, 0);

TEST(PanelSnapshotTest, EveryStateDerivesItsHeaderRingAndLines) {
    struct Case {
        const char* name;
        PanelSnapshot snapshot;
        runtime::WallTime at;
        QString status;
        OrbPhase orb;
        bool updateCard;
        double ring;
        QString title;
        QString caption;
        // Qt's English (United States) short time has a plain space before PM.
        QString ends;
        std::optional<QString> updateLine;
        QString spoken;
    };
    // Each state differs from idle or running by one or two fields. ended keeps its session but
    // shows 00:00, and restarting is a running session with a new start pending.
    PanelSnapshot starting = idle();
    starting.isStarting = true;
    starting.countdownText = QStringLiteral("Starting…");
    PanelSnapshot updating = idle();
    updating.updateScreen = Screen::updating;
    PanelSnapshot outdated = idle();
    outdated.updateScreen = Screen::outdated;
    PanelSnapshot outdatedStarting = starting;
    outdatedStarting.updateScreen = Screen::outdated;
    PanelSnapshot afterSession = running();
    afterSession.updateScreen = Screen::afterSession;
    PanelSnapshot idleAfterSession = idle();
    idleAfterSession.updateScreen = Screen::afterSession;
    PanelSnapshot runningWhileUpdating = running();
    runningWhileUpdating.updateScreen = Screen::updating;
    PanelSnapshot ended = running();
    ended.countdownText = QStringLiteral("00:00");
    PanelSnapshot updatingStarting = starting;
    updatingStarting.updateScreen = Screen::updating;
    PanelSnapshot restarting = running();
    restarting.isStarting = true;

    // Without a session the ring is 0 and the end is now plus the selection. With one, the ring is
    // the fraction left, 30/60 = 0.5, and the end is the session's own. The spoken time turns
    // 30:00 into 30 minutes but passes Starting… through as it is. The update card shows only for
    // updating or outdated without a session, and only afterSession with a session gets the ready
    // line.
    const std::vector<Case> cases = {
        {"idle", idle(), kHalfway, "Idle", OrbPhase::idle, false, 0, "2h", "selected",
         "Would end at 4:00 PM", std::nullopt,
         "No session. With 2h it would end at 4:00 PM. Nothing is holding the Mac awake"},
        {"starting", starting, kHalfway, "Starting", OrbPhase::loading, false, 0, "Starting…",
         "left", "Would end at 4:00 PM", std::nullopt,
         "Time left Starting…. Ends at 4:00 PM. Nothing is holding the Mac awake"},
        {"running", running(), kHalfway, "Awake", OrbPhase::awake, false, 0.5, "30:00", "left",
         "Ends at 2:30 PM", std::nullopt,
         "Time left 30 minutes. Ends at 2:30 PM. The Mac stays awake with the lid "
         "closed"},
        {"ended but present", ended, localTime(14, 45), "Awake", OrbPhase::awake, false, 0, "00:00",
         "left", "Ends at 2:30 PM", std::nullopt,
         "Time left 0 seconds. Ends at 2:30 PM. The Mac stays awake with the lid closed"},
        {"updating", updating, kHalfway, "Updating", OrbPhase::loading, true, 0, "2h", "selected",
         "Would end at 4:00 PM", std::nullopt,
         "No session. With 2h it would end at 4:00 PM. Nothing is holding the Mac awake"},
        {"outdated", outdated, kHalfway, "Idle", OrbPhase::idle, true, 0, "2h", "selected",
         "Would end at 4:00 PM", std::nullopt,
         "No session. With 2h it would end at 4:00 PM. Nothing is holding the Mac awake"},
        {"outdated while starting", outdatedStarting, kHalfway, "Starting", OrbPhase::loading, true,
         0, "Starting…", "left", "Would end at 4:00 PM", std::nullopt,
         "Time left Starting…. Ends at 4:00 PM. Nothing is holding the Mac awake"},
        {"after session", afterSession, kHalfway, "Awake", OrbPhase::awake, false, 0.5, "30:00",
         "left", "Ends at 2:30 PM", "An update is ready. It installs when this session ends.",
         "Time left 30 minutes. Ends at 2:30 PM. The Mac stays awake with the lid "
         "closed"},
        {"after session, idle", idleAfterSession, kHalfway, "Idle", OrbPhase::idle, false, 0, "2h",
         "selected", "Would end at 4:00 PM", std::nullopt,
         "No session. With 2h it would end at 4:00 PM. Nothing is holding the Mac awake"},
        // The status word asks about the update before the start.
        {"updating while starting", updatingStarting, kHalfway, "Updating", OrbPhase::loading, true,
         0, "Starting…", "left", "Would end at 4:00 PM", std::nullopt,
         "Time left Starting…. Ends at 4:00 PM. Nothing is holding the Mac awake"},
        // A session outranks the update screen, and a start outranks the session for the orb.
        {"running while updating", runningWhileUpdating, kHalfway, "Awake", OrbPhase::awake, false,
         0.5, "30:00", "left", "Ends at 2:30 PM", std::nullopt,
         "Time left 30 minutes. Ends at 2:30 PM. The Mac stays awake with the lid "
         "closed"},
        {"starting again while running", restarting, kHalfway, "Starting", OrbPhase::loading, false,
         0.5, "30:00", "left", "Ends at 2:30 PM", std::nullopt,
         "Time left 30 minutes. Ends at 2:30 PM. The Mac stays awake with the lid "
         "closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PanelSnapshot& s = c.snapshot;
        EXPECT_EQ(s.statusText(), c.status);
        EXPECT_EQ(s.orbPhase(), c.orb);
        EXPECT_EQ(s.showsUpdateCard(), c.updateCard);
        // The ended row is read at 14:45, past its 14:30 end, so its ring is 0 and its spoken time
        // left is 0 seconds.
        EXPECT_DOUBLE_EQ(s.ringFraction(c.at), c.ring);
        EXPECT_EQ(s.ringTitle(kLocale), c.title);
        EXPECT_EQ(s.ringCaption(), c.caption);
        EXPECT_EQ(s.endsLine(c.at, kLocale), c.ends);
        EXPECT_EQ(s.updateReadyLine(), c.updateLine);
        EXPECT_EQ(s.timerAccessibility(c.at, kLocale), c.spoken);
    }
}

// The C locale's own short time style shows seconds; the end time never does.
TEST(PanelSnapshotTest, TheEndTimeShowsNoSecondsInTheCLocale) {
    // Sixteen seconds past each moment: the C locale's short time would show 14:30:16, yet both
    // lines end at the minute. The spoken time left is still 30 minutes, because both instants
    // moved by the same 16 s.
    const runtime::WallTime at = kHalfway + Seconds(16);
    PanelSnapshot ending = running();
    ending.session->endsAt = ending.session->endsAt + Seconds(16);
    EXPECT_EQ(idle().endsLine(at, QLocale::c()), "Would end at 16:00");
    EXPECT_EQ(ending.endsLine(at, QLocale::c()), "Ends at 14:30");
    EXPECT_TRUE(ending.timerAccessibility(at, QLocale::c())
                    .startsWith("Time left 30 minutes. Ends at 14:30. "))
        << ending.timerAccessibility(at, QLocale::c()).toStdString();
}

// The ring is the time left over the session length, held to 0..1. At 14:15 in a 13:30–14:30
// session 15 of 60 minutes remain, 0.25. A zero or negative length gives 0 rather than a division
// by it, and a clock before the start gives 1.
TEST(PanelSnapshotTest, TheRingIsEmptyForSessionsWithoutLengthAndFullAtMost) {
    const struct {
        const char* name;
        runtime::WallTime startedAt;
        runtime::WallTime endsAt;
        runtime::WallTime at;
        double ring;
    } cases[] = {
        {"no length", localTime(14, 30), localTime(14, 30), kHalfway, 0},
        {"ends before it starts", localTime(14, 30), localTime(13, 30), kHalfway, 0},
        {"at its end", localTime(13, 30), localTime(14, 30), localTime(14, 30), 0},
        {"before its start (clock set back)", localTime(13, 30), localTime(14, 30),
         localTime(13, 0), 1},
        {"at its start", localTime(13, 30), localTime(14, 30), localTime(13, 30), 1},
        {"a quarter left", localTime(13, 30), localTime(14, 30), localTime(14, 15), 0.25},
    };
    for (const auto& c : cases) {
        PanelSnapshot snapshot = idle();
        snapshot.session = PanelSnapshot::SessionTimes{c.startedAt, c.endsAt};
        EXPECT_DOUBLE_EQ(snapshot.ringFraction(c.at), c.ring) << c.name;
    }
}

TEST(PanelSnapshotTest, TheDetailLineNamesBatteryAndWiFiOrSaysWhatHoldsTheMac) {
    using platform::LocationAuthorization;
    // The line is the battery percent, followed by charging or by the network name, joined by the
    // given separator. An empty name counts as no name. Without a name, the placeholder appears
    // only for an authorization other than authorizedAlways. When nothing is known, the line falls
    // back to what holds the Mac, which depends on whether a session runs.
    const struct {
        const char* name;
        std::optional<int> battery;
        bool charging;
        std::optional<QString> ssid;
        std::optional<LocationAuthorization> location;
        bool active;
        QString line;
    } cases[] = {
        {"charging", 80, true, std::nullopt, std::nullopt, false, "80% charging"},
        {"on battery, with a name", 80, false, "Home", std::nullopt, false, "80% · Home"},
        {"name without a permission object", std::nullopt, false, "Cafe", std::nullopt, false,
         "Cafe"},
        {"no name, Location allowed", 55, false, std::nullopt,
         LocationAuthorization::authorizedAlways, false, "55%"},
        {"no name, Location denied", 55, false, std::nullopt, LocationAuthorization::denied, false,
         "55% · on (name hidden until Location is allowed)"},
        {"an empty name, when in use is not enough", std::nullopt, false, "",
         LocationAuthorization::authorizedWhenInUse, false,
         "on (name hidden until Location is allowed)"},
        {"nothing known, idle", std::nullopt, false, "", std::nullopt, false,
         "Nothing is holding the Mac awake"},
        {"nothing known, running", std::nullopt, false, std::nullopt, std::nullopt, true,
         "The Mac stays awake with the lid closed"},
    };
    for (const auto& c : cases) {
        PanelSnapshot snapshot = c.active ? running() : idle();
        snapshot.batteryPercent = c.battery;
        snapshot.isCharging = c.charging;
        snapshot.wifiSSID = c.ssid;
        snapshot.location = c.location;
        EXPECT_EQ(snapshot.detailLine(QStringLiteral(" · ")), c.line) << c.name;
    }

    // Spoken, the parts are joined by a comma, and every detail follows as a sentence.
    PanelSnapshot spoken = running();
    spoken.batteryPercent = 80;
    spoken.wifiSSID = QStringLiteral("Home");
    spoken.details = {QStringLiteral("Lid: open"), QStringLiteral("last gap 12s.")};
    // Spoken, the detail line's parts are joined by a comma, and each detail becomes its own
    // sentence; the trailing dot of "last gap 12s." is not doubled.
    EXPECT_EQ(spoken.timerAccessibility(kHalfway, kLocale),
              "Time left 30 minutes. Ends at 2:30 PM. 80%, Home. Lid: open. last gap "
              "12s");
}

// The card's own line tells the battery and the network; the status menu's machine line among the
// details tells them again, and the card leaves those parts out of it. Heard, the card says each
// once.
TEST(PanelSnapshotTest, TheDetailsLeaveTheBatteryAndTheNetworkToTheDetailLine) {
    using platform::LocationAuthorization;
    // shownDetails removes from each detail the parts equal to the battery text or to Wi-Fi with
    // the name or placeholder, and drops a detail left empty. "80%" stays when the battery text is
    // "80% charging", and "Wi-Fi: Office" stays when the name is Home.
    const struct {
        const char* name;
        std::optional<int> battery;
        bool charging;
        std::optional<QString> ssid;
        std::optional<LocationAuthorization> location;
        QStringList details;
        QStringList shown;
    } cases[] = {
        {"charging, no network",
         80,
         true,
         std::nullopt,
         std::nullopt,
         {"Lid: open · 18.0 W · 80% charging", "Agent mode: ends after 30 min idle"},
         {"Lid: open · 18.0 W", "Agent mode: ends after 30 min idle"}},
        {"on battery, with a network",
         42,
         false,
         "Home",
         std::nullopt,
         {"Lid: closed · -7.5 W · 42% · Wi-Fi: Home"},
         {"Lid: closed · -7.5 W"}},
        {"the name hidden until Location is allowed",
         42,
         false,
         std::nullopt,
         LocationAuthorization::denied,
         {"Lid: open · 42% · Wi-Fi: on (name hidden until Location is allowed)"},
         {"Lid: open"}},
        {"a detail that is nothing but a repeat is not shown",
         80,
         true,
         std::nullopt,
         std::nullopt,
         {"80% charging", "Docker paused"},
         {"Docker paused"}},
        {"a part that only looks alike stays",
         80,
         true,
         "Home",
         std::nullopt,
         {"Lid: open · 80% · Wi-Fi: Office", "Home"},
         {"Lid: open · 80% · Wi-Fi: Office", "Home"}},
        {"nothing known, nothing left out",
         std::nullopt,
         false,
         std::nullopt,
         std::nullopt,
         {"Lid: open · 18.0 W"},
         {"Lid: open · 18.0 W"}},
    };
    for (const auto& c : cases) {
        PanelSnapshot snapshot = idle();
        snapshot.batteryPercent = c.battery;
        snapshot.isCharging = c.charging;
        snapshot.wifiSSID = c.ssid;
        snapshot.location = c.location;
        snapshot.details = c.details;
        EXPECT_EQ(snapshot.shownDetails(), c.shown) << c.name;
    }

    PanelSnapshot spoken = running();
    spoken.batteryPercent = 80;
    spoken.isCharging = true;
    spoken.details = {QStringLiteral("Lid: open · 18.0 W · 80% charging")};
    // Heard, the battery is said once from the detail line, and the detail follows without its
    // repeated part.
    EXPECT_EQ(spoken.timerAccessibility(kHalfway, kLocale),
              "Time left 30 minutes. Ends at 2:30 PM. 80% charging. Lid: open · 18.0 W");
}

// A positive default is picked. Otherwise the smallest positive preset is picked, which here is
// 3600 from 7200, 3600 and 14400. Otherwise the pick is 0.
TEST(PanelSnapshotTest, ANewPanelPicksTheDefaultOrElseTheFirstPresetAndStartsOnlyWithOne) {
    const struct {
        const char* name;
        std::vector<double> presets;
        double defaultPreset;
        double selected;
    } cases[] = {
        {"a default", {3600, 7200}, 1800, 1800},
        {"a default of 0", {7200, 3600, 14400}, 0, 3600},
        {"a negative default", {7200}, -60, 7200},
        {"a default of 0 and no usable preset", {0, -5}, 0, 0},
        {"a default of 0 and no presets", {}, 0, 0},
    };
    for (const auto& c : cases) {
        Config config;
        config.presets = c.presets;
        config.defaultPreset = c.defaultPreset;
        const double selected = PanelSnapshot::initialSelection(config);
        EXPECT_EQ(selected, c.selected) << c.name;

        PanelSnapshot snapshot = idle();
        snapshot.selected = selected;
        // Starting needs a positive selection, and a start already pending blocks another.
        EXPECT_EQ(snapshot.canStart(), selected > 0) << c.name;
        snapshot.isStarting = true;
        EXPECT_FALSE(snapshot.canStart()) << c.name << ": not twice";
    }
}

// Both the hint and the Add title use the label of 5400 s, 1h 30m. The picker says Duration until
// a session exists and Extend by once one does. Quit is offered only while idle and not starting.
TEST(PanelSnapshotTest, TheControlsNameThePickedPresetAndQuitOnlyWhileIdle) {
    PanelSnapshot snapshot = idle();
    snapshot.selected = 5400;
    EXPECT_EQ(snapshot.startHint(kLocale), "Keeps the Mac awake for 1h 30m");
    EXPECT_EQ(snapshot.addTitle(kLocale), "Add 1h 30m");
    EXPECT_EQ(snapshot.pickerLabel(), "Duration");
    EXPECT_TRUE(snapshot.offersQuit());
    snapshot.isStarting = true;
    EXPECT_EQ(snapshot.pickerLabel(), "Duration");
    EXPECT_FALSE(snapshot.offersQuit());
    snapshot = running();
    EXPECT_EQ(snapshot.pickerLabel(), "Extend by");
    EXPECT_FALSE(snapshot.offersQuit());
}

TEST(PanelSnapshotTest, ReadsWhatTheSourceHoldsNow) {
    testkit::FakePanelSource source;
    const Session session{localTime(13, 30), localTime(14, 30), {}};
    source.setSession(session);
    source.setStarting(true);
    source.setCountdownText(QStringLiteral("30:00"));
    source.setDetails({QStringLiteral("Lid: open")});
    source.statusValues().setBatteryPercent(42);
    source.statusValues().setIsCharging(true);
    source.statusValues().setWifiSSID(QStringLiteral("Home"));

    // read() takes the selection as its argument rather than from the source.
    PanelSnapshot snapshot = PanelSnapshot::read(source, 900);
    ASSERT_TRUE(snapshot.session);
    EXPECT_EQ(snapshot.session->startedAt, session.startedAt);
    EXPECT_EQ(snapshot.session->endsAt, session.endsAt);
    EXPECT_TRUE(snapshot.isStarting);
    EXPECT_EQ(snapshot.countdownText, "30:00");
    EXPECT_EQ(snapshot.details, QStringList{"Lid: open"});
    EXPECT_EQ(snapshot.batteryPercent, 42);
    EXPECT_TRUE(snapshot.isCharging);
    EXPECT_EQ(snapshot.wifiSSID, "Home");
    EXPECT_EQ(snapshot.selected, 900);
    // Location and the update screen stay empty unless the source sets them, as the call below
    // then does for location.
    EXPECT_EQ(snapshot.location, std::nullopt);
    EXPECT_EQ(snapshot.updateScreen, std::nullopt);

    source.setLocation(platform::LocationAuthorization::denied);
    EXPECT_EQ(PanelSnapshot::read(source, 900).location, platform::LocationAuthorization::denied);
}

} // namespace
} // namespace wyndlark::ui
