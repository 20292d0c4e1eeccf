/*
 * Checks the status panel's text builders by comparing each one's output with exact expected
 * strings, mostly from tables of cases. The results are optional, and std::nullopt means the panel
 * shows no line at all. The machine-line cases first pass the Wi-Fi name through
 * WiFiStatusName::display, so each row covers that rule and the joining together. The test also
 * covers the actions, agent-mode and throttle lines, and the sleep-held line with its flag.
 */
#include "app/ui/panel/StatusLines.h"
#include "app/ui/panel/SleepHeldLine.h"
#include "app/ui/panel/WiFiStatusName.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <vector>

namespace wyndlark::ui {
namespace {

using runtime::Seconds;

const QString kHidden = QStringLiteral("on (name hidden until Location is allowed)");

// The Wi-Fi part goes through the name's display rule first, as the menu builds it.
TEST(StatusLinesTest, TheMachineLineJoinsWhatIsKnownInItsOrder) {
    // The fields are the machine line's inputs in argument order, plus the raw name and Location
    // flag that display turns into the Wi-Fi part.
    struct Case {
        const char* name;
        bool lidClosed;
        std::optional<double> watts;
        std::optional<QString> ssid;
        bool locationAuthorized;
        std::optional<int> percent;
        bool charging;
        const char* line;
    };
    // Watts always read with one decimal and keep their sign: 12.34 gives "12.3 W" and 0.05 gives
    // "0.1 W". An empty name is left out only while Location is allowed. Without Location, an
    // absent or empty name shows the hidden text, but a real name such as "Cafe" still shows.
    const std::vector<Case> cases = {
        {"only the lid", false, {}, {}, true, {}, false, "Lid: open"},
        {"only the lid, closed", true, {}, {}, true, {}, false, "Lid: closed"},
        {"everything", false, 12.34, "Home", true, 80, false,
         "Lid: open · 12.3 W · 80% · Wi-Fi: Home"},
        {"charging", true, 7.0, "Home", true, 80, true,
         "Lid: closed · 7.0 W · 80% charging · Wi-Fi: Home"},
        {"a discharge keeps its sign", false, -6.25, {}, true, {}, false, "Lid: open · -6.2 W"},
        {"a small draw reads one decimal",
         false,
         0.05,
         {},
         true,
         0,
         false,
         "Lid: open · 0.1 W · 0%"},
        {"an empty name with Location is left out",
         false,
         {},
         "",
         true,
         55,
         false,
         "Lid: open · 55%"},
        {"an absent name without Location",
         false,
         {},
         {},
         false,
         {},
         false,
         "Lid: open · Wi-Fi: on (name hidden until Location is allowed)"},
        {"an empty name without Location",
         false,
         {},
         "",
         false,
         {},
         false,
         "Lid: open · Wi-Fi: on (name hidden until Location is allowed)"},
        {"a name is shown without Location too",
         false,
         {},
         "Cafe",
         false,
         {},
         false,
         "Lid: open · Wi-Fi: Cafe"},
    };
    for (const Case& c : cases) {
        // The result is already the optional text to show, so machine only decides whether and
        // where to place it.
        const auto shown = WiFiStatusName::display(c.ssid, c.locationAuthorized);
        // The case name is streamed so that a failing row can be identified in the loop's output.
        EXPECT_EQ(StatusLines::machine(c.lidClosed, c.watts, shown, c.percent, c.charging),
                  QString::fromUtf8(c.line))
            << c.name;
    }
    EXPECT_EQ(WiFiStatusName::display(std::nullopt, false), kHidden);
    // An empty name with Location gives std::nullopt rather than the hidden text, which is why
    // that row drops the Wi-Fi part.
    EXPECT_EQ(WiFiStatusName::display(QString(), true), std::nullopt);
}

// Checks the actions line, which joins frozen apps, paused Docker and the last gap with the same
// separator.
TEST(StatusLinesTest, TheActionsLineCountsFrozenAppsDockerAndAGapAboveZero) {
    struct Case {
        int frozen;
        bool docker;
        std::optional<Seconds> gap;
        std::optional<QString> line;
    };
    // A gap of zero or less counts as absent, so the first three rows give no line. 65 s splits
    // into "1m 5s", and 3725 s into 1 h, 2 min and 5 s. One frozen app is written in the singular.
    const std::vector<Case> cases = {
        {0, false, {}, {}},
        {0, false, Seconds(0), {}},
        {0, false, Seconds(-3), {}},
        {1, true, {}, "1 app frozen · Docker paused"},
        {2, false, {}, "2 apps frozen"},
        {0, false, Seconds(65), "last gap 1m 5s"},
        {12, true, Seconds(3725), "12 apps frozen · Docker paused · last gap 1h 2m 5s"},
    };
    for (const Case& c : cases) {
        // The gap isn't printed, so a failing row is told apart by its frozen count and Docker
        // flag.
        EXPECT_EQ(StatusLines::actions(c.frozen, c.docker, c.gap), c.line)
            << c.frozen << " " << c.docker;
    }
}

// Checks the agent-mode line, which needs both an active session and the idle rule.
TEST(StatusLinesTest, TheAgentLineNeedsASessionAndTheRuleAndClampsItsMinutes) {
    struct Case {
        bool active;
        bool rule;
        qint64 minutes;
        std::optional<QString> line;
    };
    // Minutes are clamped to the range 5 to 120: 2 shows as 5 and 500 shows as 120. If either flag
    // is false, the result is std::nullopt.
    const std::vector<Case> cases = {
        {true, true, 2, "Agent mode: ends after 5 min idle"},
        {true, true, 5, "Agent mode: ends after 5 min idle"},
        {true, true, 30, "Agent mode: ends after 30 min idle"},
        {true, true, 120, "Agent mode: ends after 120 min idle"},
        {true, true, 500, "Agent mode: ends after 120 min idle"},
        {true, false, 30, {}},
        {false, true, 30, {}},
    };
    for (const Case& c : cases) {
        // A fresh default Config for each row means only the two fields set below differ between
        // cases.
        Config config;
        config.endWhenAgentsIdle = c.rule;
        config.agentIdleMinutes = c.minutes;
        EXPECT_EQ(StatusLines::agentMode(c.active, config), c.line) << c.minutes;
    }
}

// An empty list gives no warning. Two names are joined with "and", and three use commas with a
// final "and".
TEST(StatusLinesTest, TheThrottleWarningNamesEveryBrowserInOrder) {
    EXPECT_EQ(StatusLines::throttleWarning({}), std::nullopt);
    EXPECT_EQ(StatusLines::throttleWarning({"Chrome"}), QString::fromUtf8("⚠ Chrome is throttled"));
    EXPECT_EQ(StatusLines::throttleWarning({"A", "B"}),
              QString::fromUtf8("⚠ A and B are throttled"));
    EXPECT_EQ(StatusLines::throttleWarning({"A", "B", "C"}),
              QString::fromUtf8("⚠ A, B, and C are throttled"));
    // A name is text from outside: its own markers are not filled in.
    EXPECT_EQ(StatusLines::throttleWarning({"%2", "%1"}),
              QString::fromUtf8("⚠ %2 and %1 are throttled"));
}

// The line is absent only when both arguments are false. Its second member is true in the two
// mixed cases and false when both are true.
TEST(SleepHeldLineTest, TheJournalsRecordAgainstTheSession) {
    using Line = SleepHeldLine::Line;
    EXPECT_EQ(SleepHeldLine::line(true, true),
              (Line{"Sleep held per journal, not verified live", false}));
    EXPECT_EQ(SleepHeldLine::line(true, false),
              (Line{"Sleep is not held: this session is not keeping the Mac awake", true}));
    EXPECT_EQ(SleepHeldLine::line(false, true), (Line{"Sleep still held with no session", true}));
    EXPECT_EQ(SleepHeldLine::line(false, false), std::nullopt);
}

} // namespace
} // namespace wyndlark::ui
