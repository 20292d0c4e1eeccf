/*
 * Checks that PeekLines::at maps a PeekInputs, a moment and a locale to what each state shows:
 * band, headline, orb, capsule, ring fraction, smart line and subline. It also checks that
 * ringFractionAt keeps the ring between 1 and 0. The helpers build an idle input that only carries
 * a default preset label, and an active one on top of it with a one-hour session and a fixed
 * countdown text. Every call uses the US English locale, so formatted times compare exactly.
 */
#include "app/ui/island/PeekLines.h"
#include "app/ui/panel/WiFiStatusName.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <vector>

namespace wyndlark::ui {
namespace {

using runtime::Seconds;

// A session of one hour that ends at 14:30 local time today.
PeekInputs::SessionTimes hourEndingHalfPastTwo() {
    // A fixed local date and time keep the session independent of when the test runs;
    // toSecsSinceEpoch goes through the local time zone, so the "Ends at" text built from
    // QTime(14, 30) below lines up with it.
    const QDateTime end(QDate(2027, 1, 15), QTime(14, 30));
    const auto endsAt = runtime::wallTime(static_cast<double>(end.toSecsSinceEpoch()));
    // The session starts an hour before its end, so 1800 s before the end is halfway (ring 0.5)
    // and 900 s before it is a quarter (ring 0.25).
    return {endsAt - Seconds(3600), endsAt};
}

// Apart from the preset label "2h", everything is default-constructed: no session, not active, not
// starting, no notices or details.
PeekInputs idle() {
    PeekInputs inputs;
    inputs.defaultPresetLabel = QStringLiteral("2h");
    return inputs;
}

// Built on idle(), so the default preset label stays set while the session, the active flag and
// the countdown are added.
PeekInputs active() {
    PeekInputs inputs = idle();
    inputs.session = hourEndingHalfPastTwo();
    inputs.isActive = true;
    inputs.countdownText = QStringLiteral("30:00");
    return inputs;
}

TEST(PeekLinesTest, EachStateHasItsBandHeadlineOrbAndTrailingElement) {
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    // 1800 s remain of 3600, so an active ring reads 1800 / 3600 = 0.5 here, exactly
    // representable, which is why EXPECT_EQ on a double is fine.
    const auto halfway = hourEndingHalfPastTwo().endsAt - Seconds(1800);

    // With no session, the time passed does not matter: there is no ring, and the smart line
    // offers the default preset with its flag false.
    const PeekLines resting = PeekLines::at(idle(), halfway, locale);
    EXPECT_EQ(resting.band, QString());
    EXPECT_EQ(resting.headline, "Idle");
    EXPECT_EQ(resting.orb, OrbPhase::idle);
    EXPECT_EQ(resting.capsule, "2h");
    EXPECT_EQ(resting.ringFraction, std::nullopt);
    EXPECT_EQ(resting.smartLine, (PeekLines::SmartLine{"Click to stay awake 2h", false}));

    PeekInputs startingInputs = idle();
    startingInputs.isStarting = true;
    // Starting over idle shows the loading orb and clears both the capsule and the smart line.
    const PeekLines starting = PeekLines::at(startingInputs, halfway, locale);
    EXPECT_EQ(starting.band, "Starting…");
    EXPECT_EQ(starting.headline, "Starting…");
    EXPECT_EQ(starting.orb, OrbPhase::loading);
    EXPECT_EQ(starting.capsule, std::nullopt);
    EXPECT_EQ(starting.ringFraction, std::nullopt);
    EXPECT_EQ(starting.smartLine, std::nullopt);

    PeekInputs awakeInputs = active();
    // With notices present, only the first one becomes the smart line, flagged true, and the
    // detail is not shown.
    awakeInputs.notices = {QStringLiteral("Lid closed"), QStringLiteral("Other")};
    awakeInputs.details = {QStringLiteral("A detail")};
    const PeekLines awake = PeekLines::at(awakeInputs, halfway, locale);
    EXPECT_EQ(awake.band, "Awake");
    EXPECT_EQ(awake.headline, "30:00");
    EXPECT_TRUE(awake.headlineIsCountdown);
    EXPECT_EQ(awake.orb, OrbPhase::awake);
    EXPECT_EQ(awake.ringFraction, 0.5);
    EXPECT_EQ(awake.smartLine, (PeekLines::SmartLine{"Lid closed", true}));

    // A start pending over a running session: starting names it, but the ring stays.
    awakeInputs.isStarting = true;
    // Once the notices are gone, the first detail takes the smart line, flagged false.
    awakeInputs.notices.clear();
    const PeekLines restarting = PeekLines::at(awakeInputs, halfway, locale);
    EXPECT_EQ(restarting.band, "Starting…");
    EXPECT_EQ(restarting.orb, OrbPhase::loading);
    EXPECT_EQ(restarting.ringFraction, 0.5);
    EXPECT_EQ(restarting.smartLine, (PeekLines::SmartLine{"A detail", false}));
}

// The case table covers the clamps: before the start reads 1, past the end 0, and a zero-length or
// reversed session 0 rather than a division by zero or a negative value.
TEST(PeekLinesTest, RingShrinksFromOneToZeroAndStaysWithinIt) {
    const auto session = hourEndingHalfPastTwo();
    struct Case {
        const char* name;
        PeekInputs::SessionTimes session;
        Seconds beforeEnd;
        double fraction;
    };
    const std::vector<Case> cases = {
        {"at the start", session, Seconds(3600), 1.0},
        {"before the start", session, Seconds(4000), 1.0},
        {"a quarter left", session, Seconds(900), 0.25},
        {"past the end", session, Seconds(-10), 0.0},
        {"no length", {session.endsAt, session.endsAt}, Seconds(10), 0.0},
        {"negative length", {session.endsAt, session.startedAt}, Seconds(10), 0.0},
    };
    for (const Case& c : cases) {
        // The moment checked is endsAt minus beforeEnd, so a negative beforeEnd (-10) lands ten
        // seconds after the end.
        EXPECT_EQ(PeekLines::ringFractionAt(c.session, c.session.endsAt - c.beforeEnd), c.fraction)
            << c.name;
    }
}

// The parts are joined with " · ": the end time only for an active session, then the battery
// percent with " charging" when charging, then the network name.
TEST(PeekLinesTest, SublineJoinsEndTimeBatteryAndNetwork) {
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QString ends = "Ends at " + locale.toString(QTime(14, 30), QLocale::ShortFormat);
    // The text WiFiStatusName::display gives for no name; it is dereferenced, so the case below
    // depends on display returning a value for these arguments.
    const QString hidden = *WiFiStatusName::display(std::nullopt, false);
    struct Case {
        const char* name;
        PeekInputs inputs;
        QString subline;
    };
    // Returns a copy of the given inputs with the battery, charging, network name and location
    // status replaced.
    auto with = [](PeekInputs inputs, std::optional<int> battery, bool charging,
                   std::optional<QString> ssid, std::optional<int> location) {
        inputs.batteryPercent = battery;
        inputs.isCharging = charging;
        inputs.wifiSSID = std::move(ssid);
        inputs.locationStatus = location;
        return inputs;
    };
    // Traced: idle with 7% and not charging has no end time, so "7% · Home" is all; an empty name
    // with location status 2 gives the hidden text, while an absent name gives an empty subline
    // under either status.
    const std::vector<Case> cases = {
        {"everything", with(active(), 80, true, "Home", 3),
         ends + QString::fromUtf8(" · 80% charging · Home")},
        {"not charging", with(idle(), 7, false, "Home", std::nullopt),
         QString::fromUtf8("7% · Home")},
        {"no battery reading", with(active(), std::nullopt, false, "Home", 2),
         ends + QString::fromUtf8(" · Home")},
        {"name hidden until Location is allowed", with(idle(), std::nullopt, false, "", 2), hidden},
        {"no name, Location allowed", with(idle(), std::nullopt, false, std::nullopt, 3), ""},
        {"no name, no permission object",
         with(idle(), std::nullopt, false, std::nullopt, std::nullopt), ""},
    };
    for (const Case& c : cases) {
        // Time 0 is passed on purpose: the end time comes from the session, not from the moment,
        // so even a moment long before the start reads 14:30.
        EXPECT_EQ(PeekLines::at(c.inputs, runtime::wallTime(0), locale).subline, c.subline)
            << c.name;
    }
}

} // namespace
} // namespace wyndlark::ui
