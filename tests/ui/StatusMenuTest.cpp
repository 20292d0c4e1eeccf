/*
 * Tests the status menu from the facts it shows to the widgets it builds, and the relaunch prompt
 * its relaunch commands lead to. StatusMenu::items turns a Facts value into an ordered list of
 * Items, and most checks here compare that list whole. Facts::read fills Facts from a manager and
 * a status source, and menuItems chains the read into items. StatusMenu::menu turns a list into a
 * QMenu wired to Handlers, and retitle updates an open menu from an old list to a new one. The
 * screenshot tests install a LookEnvironment on the menu or box, so every look change repaints it
 * through that environment.
 */
#include "app/ui/menu/StatusMenu.h"
#include "app/network/LocationPermission.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/components/UnitSpacing.h"
#include "app/ui/menu/RelaunchPrompt.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/ui/ManagerFixture.h"
#include "support/ui/RecordingStatusSource.h"
#include "support/ui/Screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidgetAction>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace wyndlark::ui {

// Lets gtest print an Item when a comparison fails. The name is picked by the position of the
// item's kind among its alternatives, so the seven names must stay in the same order as those
// alternatives.
void PrintTo(const StatusMenu::Item& item, std::ostream* os) {
    static const char* const kinds[] = {"relaunch",  "stop waiting", "info", "warning",
                                        "separator", "settings",     "quit"};
    *os << kinds[item.kind.value().index()] << " \"" << item.title.toStdString() << '"';
}

namespace {

using Item = StatusMenu::Item;
using Facts = StatusMenu::Facts;

// Two throttled browsers with different identifiers, so a relaunch payload can be told apart from
// the other one.
const ThrottledBrowser kChrome{"com.google.Chrome", "Chrome"};
const ThrottledBrowser kBrave{"com.brave.Browser", "Brave"};
// An output with a display name, which its menu lines use.
const SavedAudioOutput kNamed{"usb-1", QStringLiteral("Desk Speakers"), 0.5f, false, {}};
// An output with no name, so its lines fall back to its identifier "bt-2".
const SavedAudioOutput kNameless{"bt-2", std::nullopt, 0.3f, true, {}};

// Titles are read as UTF-8 because menu texts carry non-ASCII signs such as "·" and "⚠".
Item info(const char* title) {
    return {QString::fromUtf8(title), StatusMenu::Info{}};
}
Item warning(const char* title) {
    return {QString::fromUtf8(title), StatusMenu::Warning{}};
}
// The end of every menu.
const QList<Item> kTail = {{QString(), StatusMenu::Separator{}},
                           {QString::fromUtf8("Settings…"), StatusMenu::Settings{}},
                           {"Quit Wyndlark", StatusMenu::Quit{}}};

// Each case starts from a default Facts and changes only what it needs. The default alone yields
// just "Lid: open", so each head shows the items that one fact adds and where they go.
TEST(StatusMenuTest, EachFactAddsItsItemsInTheirPlace) {
    struct Case {
        const char* name;
        std::function<void(Facts&)> set;
        QList<Item> head;
    };
    // The first case is the baseline. Every later head keeps "Lid: open" and shows what its fact
    // puts before or after it.
    const std::vector<Case> cases = {
        {"nothing but the lid", [](Facts&) {}, {info("Lid: open")}},
        {"a session the journal does not hold sleep for",
         [](Facts& f) { f.active = true; },
         {warning("Sleep is not held: this session is not keeping the Mac awake"),
          info("Lid: open")}},
        {"a session held per journal",
         [](Facts& f) {
             // An active session alone gives a warning. Adding sleepHeld turns that line into an
             // info line with different wording.
             f.active = true;
             f.sleepHeld = true;
         },
         {info("Sleep held per journal, not verified live"), info("Lid: open")}},
        {"an absent name without Location",
         [](Facts& f) { f.locationAuthorized = false; },
         {info("Lid: open · Wi-Fi: on (name hidden until Location is allowed)")}},
        {"a blank warning is left out, spaces around one are kept",
         [](Facts& f) {
             // A lastError made only of whitespace adds no row. The command warning is printed as
             // "⚠ " plus its text, inner spaces included.
             f.lastError = QStringLiteral(" \n\t");
             f.commandWarning = QStringLiteral("  held  ");
         },
         {info("Lid: open"), warning("⚠   held  ")}},
        {"the warnings in their order",
         [](Facts& f) {
             // The warnings are set here in one order and listed in the reverse order. This shows
             // the menu fixes their order: command, error, foreign, helper.
             f.helperLostWarning = QStringLiteral("helper");
             f.foreignSleepWarning = QStringLiteral("foreign");
             f.lastError = QStringLiteral("error");
             f.commandWarning = QStringLiteral("command");
         },
         {info("Lid: open"), warning("⚠ command"), warning("⚠ error"), warning("⚠ foreign"),
          warning("⚠ helper")}},
        {"two throttled browsers",
         [](Facts& f) {
             // Both browsers share one warning, "Chrome and Brave are throttled", followed by one
             // relaunch command each, in the order given.
             f.throttledBrowsers = {kChrome, kBrave};
         },
         {info("Lid: open"),
          warning("⚠ Chrome and Brave are throttled"),
          {"Relaunch Chrome unthrottled", StatusMenu::RelaunchBrowser{kChrome}},
          {"Relaunch Brave unthrottled", StatusMenu::RelaunchBrowser{kBrave}}}},
        {"a blank relaunch problem is left out",
         [](Facts& f) {
             // The empty problem adds no row. The other one becomes a warning in its place.
             f.relaunchProblems = {"", "Chrome did not quit"};
         },
         {info("Lid: open"), warning("⚠ Chrome did not quit")}},
        {"a report on the configured hotspot, its name trimmed",
         [](Facts& f) {
             // The configured name is trimmed before it is compared with the report's network, so
             // "  Phone \n" matches "Phone" and the report is shown.
             f.config.hotspotSSID = QStringLiteral("  Phone \n");
             f.hotspotPasswordReport =
                 HotspotPasswordReport{"Phone", HotspotPasswordProblem::Missing{}};
         },
         {info("Lid: open"), warning("⚠ Hotspot password not saved: enter it in Settings")}},
        {"a report on another network",
         [](Facts& f) {
             // The report names "Cafe" while "Phone" is configured, so the report is dropped and
             // only the baseline line stays.
             f.config.hotspotSSID = QStringLiteral("Phone");
             f.hotspotPasswordReport =
                 HotspotPasswordReport{"Cafe", HotspotPasswordProblem::Missing{}};
         },
         {info("Lid: open")}},
        {"outputs, a nameless one named by its identifier",
         [](Facts& f) {
             // Each output adds a warning and then its own stop-waiting command. The nameless one
             // uses its identifier "bt-2" in both rows.
             f.outputsWaitingForRestore = {kNamed, kNameless};
         },
         {info("Lid: open"),
          warning("⚠ Desk Speakers is still muted from a lid close; Wyndlark restores it when it "
                  "reconnects"),
          {"Stop waiting for Desk Speakers", StatusMenu::StopWaitingForOutput{kNamed}},
          warning("⚠ bt-2 is still muted from a lid close; Wyndlark restores it when it "
                  "reconnects"),
          {"Stop waiting for bt-2", StatusMenu::StopWaitingForOutput{kNameless}}}},
    };
    for (const Case& c : cases) {
        Facts facts;
        c.set(facts);
        // The list is compared as a whole, so one missing, extra or moved item fails the case. The
        // case name is printed with the failure.
        EXPECT_EQ(StatusMenu::items(facts), c.head + kTail) << c.name;
    }
}

// Everything at once: the lines, then the browsers, problems, report, warnings and outputs.
Facts everything() {
    Facts f;
    f.active = true;
    f.sleepHeld = true;
    f.lidClosed = true;
    // Power is shown with one decimal: -8.46 prints as "-8.5 W".
    f.watts = -8.46;
    // Markup, an ampersand and a "%1" placeholder in the network name must come through unchanged
    // on the lid line.
    f.wifiSSID = QStringLiteral("<b>Cafe</b> & %1");
    f.batteryPercent = 64;
    f.frozenCount = 3;
    f.dockerPaused = true;
    // 95 seconds is shown as "1m 35s" on the activity line.
    f.lastGap = runtime::Seconds(95);
    // With agent mode on and 15 idle minutes, the menu adds "Agent mode: ends after 15 min idle".
    f.config.endWhenAgentsIdle = true;
    f.config.agentIdleMinutes = 15;
    f.config.hotspotSSID = QStringLiteral("Phone");
    // The ampersand in this name is checked again later, once in a label and once in an action's
    // text.
    f.throttledBrowsers = {{"com.example.TJ", "Tom & Jerry"}};
    f.relaunchProblems = {"Chrome did not quit in 10 s"};
    // An Error problem on the configured network prints as "unreadable: " followed by its message.
    f.hotspotPasswordReport =
        HotspotPasswordReport{"Phone", HotspotPasswordProblem::Error{"item locked"}};
    f.foreignSleepWarning = QStringLiteral("Sleep is disabled by something else");
    f.outputsWaitingForRestore = {kNameless};
    return f;
}

// With every fact set, the order is: the sleep line, the lid/power line, the activity line, agent
// mode, browsers, relaunch problems, the hotspot report, other warnings, outputs, then the tail.
TEST(StatusMenuTest, AFullMenuKeepsItsOrder) {
    const QList<Item> expected =
        QList<Item>{
            info("Sleep held per journal, not verified live"),
            info("Lid: closed · -8.5 W · 64% · Wi-Fi: <b>Cafe</b> & %1"),
            info("3 apps frozen · Docker paused · last gap 1m 35s"),
            info("Agent mode: ends after 15 min idle"),
            warning("⚠ Tom & Jerry is throttled"),
            {"Relaunch Tom & Jerry unthrottled",
             StatusMenu::RelaunchBrowser{{"com.example.TJ", "Tom & Jerry"}}},
            warning("⚠ Chrome did not quit in 10 s"),
            warning("⚠ Hotspot password unreadable: item locked"),
            warning("⚠ Sleep is disabled by something else"),
            warning("⚠ bt-2 is still muted from a lid close; Wyndlark restores it when it "
                    "reconnects"),
            {"Stop waiting for bt-2", StatusMenu::StopWaitingForOutput{kNameless}},
        } +
        kTail;
    EXPECT_EQ(StatusMenu::items(everything()), expected);
}

// Builds real Facts from a manager fixture and a recording status source, instead of filling the
// struct by hand.
TEST(StatusMenuTest, ReadsTheManagerAndTheStatusOnce) {
    RuntimeState journal;
    // The journal says sleep is held, but no session runs. The read gives sleepHeld true and
    // active false, and the menu opens with "Sleep still held with no session".
    journal.sleepDisabledByUs = true;
    Config config;
    config.hotspotSSID = QStringLiteral("Phone");
    testkit::ManagerFixture fixture(config, journal);
    testkit::RecordingStatusSource status;
    status.values.setLidClosed(true);
    status.values.setBatteryPercent(80);
    status.values.setIsCharging(true);
    status.values.setThrottledBrowsers({kChrome});
    // 12.34 W is shown as "12.3 W". Charging adds "charging" after the battery percentage.
    status.watts = 12.34;
    // A denied Location permission makes locationAuthorized false. The Wi-Fi name is then replaced
    // by the hidden-name text.
    LocationPermission denied(platform::LocationAuthorization::denied, [] {});
    status.location = &denied;

    const Facts facts = Facts::read(*fixture.manager, status);
    EXPECT_FALSE(facts.active);
    EXPECT_TRUE(facts.sleepHeld);
    EXPECT_FALSE(facts.locationAuthorized);
    // The Facts carry the manager's config whole, the hotspot name included.
    EXPECT_EQ(facts.config, config);
    EXPECT_EQ(facts.throttledBrowsers, ThrottledBrowsers{kChrome});
    EXPECT_TRUE(status.calls.isEmpty()) << "reading refreshes nothing";

    const QList<Item> expected =
        QList<Item>{
            warning("Sleep still held with no session"),
            info("Lid: closed · 12.3 W · 80% charging · Wi-Fi: on (name hidden until Location "
                 "is allowed)"),
            warning("⚠ Chrome is throttled"),
            {"Relaunch Chrome unthrottled", StatusMenu::RelaunchBrowser{kChrome}},
        } +
        kTail;
    // menuItems has to give the same list as reading the facts and passing them to items.
    EXPECT_EQ(StatusMenu::menuItems(*fixture.manager, status), expected);
}

// The menu of the full list: what each row shows, whether it can be chosen, its shortcut and the
// payload it hands to its handler.
TEST(StatusMenuTest, TheMenuShowsLinesDisabledAndHandsEachCommandItsPayload) {
    // Each handler logs its name. The two commands that carry data also keep their payloads, so
    // both the trigger order and the data can be checked.
    QStringList handled;
    std::vector<QVariant> payloads;
    // The order in Handlers is settings, quit, relaunch, then stop waiting, and each lambda is
    // placed to match.
    StatusMenu::Handlers handlers{
        [&] { handled << "settings"; },
        [&] { handled << "quit"; },
        [&](const QVariant& payload) {
            handled << "relaunch";
            payloads.push_back(payload);
        },
        [&](const QVariant& payload) {
            handled << "stop";
            payloads.push_back(payload);
        },
    };
    const QList<Item> items = StatusMenu::items(everything());
    const auto menu = StatusMenu::menu(items, handlers);
    const QList<QAction*> actions = menu->actions();
    // There is one action for each item, with nothing added and nothing merged.
    ASSERT_EQ(actions.size(), items.size());

    struct Row {
        const char* shown;
        bool enabled;
        QKeySequence shortcut;
    };
    // Info and warning lines are disabled. Commands, and the separator's own flag, are enabled.
    // Settings and Quit carry Ctrl+, and Ctrl+Q.
    const std::vector<Row> rows = {
        {"Sleep held per journal, not verified live", false, {}},
        {"Lid: closed · -8.5 W · 64% · Wi-Fi: <b>Cafe</b> & %1", false, {}},
        {"3 apps frozen · Docker paused · last gap 1m 35s", false, {}},
        {"Agent mode: ends after 15 min idle", false, {}},
        {"⚠ Tom & Jerry is throttled", false, {}},
        {"Relaunch Tom && Jerry unthrottled", true, {}},
        {"⚠ Chrome did not quit in 10 s", false, {}},
        {"⚠ Hotspot password unreadable: item locked", false, {}},
        {"⚠ Sleep is disabled by something else", false, {}},
        {"⚠ bt-2 is still muted from a lid close; Wyndlark restores it when it reconnects",
         false,
         {}},
        {"Stop waiting for bt-2", true, {}},
        {"", true, {}},
        {"Settings…", true, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"Quit Wyndlark", true, QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(actions.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QAction* action = actions[static_cast<int>(i)];
        const Row& row = rows[i];
        EXPECT_EQ(action->shortcut(), row.shortcut) << i;
        // An action is a separator exactly when its item is the Separator kind.
        EXPECT_EQ(action->isSeparator(),
                  items[static_cast<int>(i)].kind.is<StatusMenu::Separator>())
            << i;
        // Info and warning lines are QWidgetActions holding a QLabel. Command actions have no such
        // widget and fall through to the text check.
        auto* line = qobject_cast<QWidgetAction*>(action);
        if (line) {
            // A line is a label: its text as it is, "&" and all, never read as markup.
            auto* label = qobject_cast<QLabel*>(line->defaultWidget());
            ASSERT_NE(label, nullptr) << i;
            EXPECT_EQ(label->text(), QString::fromUtf8(row.shown)) << i;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << i;
            // Lines use a smaller font than the menu's command rows.
            EXPECT_LT(QFontInfo(label->font()).pixelSize(), QFontInfo(menu->font()).pixelSize())
                << i;
            const bool isWarning = items[static_cast<int>(i)].kind.is<StatusMenu::Warning>();
            // Only warning labels draw their disabled text in the light appearance's orange. Info
            // labels must use any other colour.
            EXPECT_EQ(label->palette().color(QPalette::Disabled, QPalette::WindowText) ==
                          QColor(0xFF, 0x95, 0x00),
                      isWarning)
                << i;
        } else if (!action->isSeparator()) {
            EXPECT_EQ(action->text(), QString::fromUtf8(row.shown)) << i;
        }
        EXPECT_EQ(action->isEnabled(), row.enabled) << i;
    }

    // Triggers every enabled, non-separator action in menu order. The handlers therefore log
    // relaunch, stop, settings, quit.
    for (QAction* action : actions) {
        if (action->isEnabled() && !action->isSeparator()) {
            action->trigger();
        }
    }
    EXPECT_EQ(handled, (QStringList{"relaunch", "stop", "settings", "quit"}));
    ASSERT_EQ(payloads.size(), 2u);
    // Each payload holds the value from its item, read back as the same type: the browser for
    // relaunch and the output for stop waiting.
    EXPECT_EQ(payloads[0].value<ThrottledBrowser>(),
              (ThrottledBrowser{"com.example.TJ", "Tom & Jerry"}));
    EXPECT_EQ(payloads[1].value<SavedAudioOutput>(), kNameless);
}

// While the menu is open and holds the keyboard, its commands' shortcuts choose them, as a
// person who knows them expects, and the menu closes.
TEST(StatusMenuTest, TheOpenMenuTakesItsCommandsShortcuts) {
    const struct {
        Qt::Key key;
        const char* command;
    } cases[] = {{Qt::Key_Comma, "settings"}, {Qt::Key_Q, "quit"}};
    for (const auto& c : cases) {
        QStringList handled;
        StatusMenu::Handlers handlers{
            [&] { handled << "settings"; }, [&] { handled << "quit"; }, {}, {}};
        const auto menu = StatusMenu::menu(StatusMenu::items(Facts()), handlers);
        // Keyboard events reach the menu only while it is the active popup. The wait below makes
        // sure the key press is not sent too early.
        menu->popup(QPoint(200, 40));
        ASSERT_TRUE(testkit::pumpUntil([&] {
            return QApplication::activePopupWidget() == menu.get();
        })) << c.command;
        // Ctrl plus the key, sent to the open menu, has to run that command once and close the
        // menu.
        QTest::keyClick(menu.get(), c.key, Qt::ControlModifier);
        EXPECT_EQ(handled, QStringList{c.command});
        EXPECT_FALSE(menu->isVisible()) << c.command;
    }
}

TEST(StatusMenuScreenshotsTest, TheMenuMinimalAndFull) {
    const StatusMenu::Handlers none;
    for (const auto& [state, facts] :
         {std::pair{"minimal", Facts()}, std::pair{"full", everything()}}) {
        const auto menu = StatusMenu::menu(StatusMenu::items(facts), none);
        // Sizes the menu to its contents before it is drawn, since it is never shown on screen
        // here.
        menu->adjustSize();
        EXPECT_FALSE(
            testkit::saveScreenshot(*menu, "menu", state, testkit::windowBackdrop(false)).isNull())
            << state;
    }
}

// The menu follows the look like every view: dark in the dark appearance and light in the light
// one, its warnings in that appearance's orange, and a change of look repaints it while it stands.
TEST(StatusMenuScreenshotsTest, TheMenuFollowsTheLook) {
    runtime::ManualClock clock;
    // The instant pace on a manual clock makes each look change apply at once, so the screenshot
    // shows the new look without waiting.
    Animator animator(clock, Animator::Pace::instant);
    LookEnvironment environment(Look{Appearance::light, false, false}, animator);
    const auto menu = StatusMenu::menu(StatusMenu::items(everything()), {});
    environment.install(*menu);
    menu->adjustSize();
    // The Quit command is the last action, after the separator and Settings.
    QAction* quit = menu->actions().back();
    // Going light, dark, then light again checks that the repaint works in both directions on the
    // same standing menu.
    for (const bool dark : {false, true, false}) {
        const QString name = QString("full-%1").arg(dark ? "dark" : "light");
        SCOPED_TRACE(name.toStdString());
        environment.setLook(Look{dark ? Appearance::dark : Appearance::light, false, false});
        const QImage image =
            testkit::saveScreenshot(*menu, "menu", name, testkit::windowBackdrop(dark));
        ASSERT_FALSE(image.isNull());
        // A dark look needs a background lightness under 90 and a light look one over 180.
        const int background = testkit::backgroundLightness(image);
        if (dark) {
            EXPECT_LT(background, 90);
        } else {
            EXPECT_GT(background, 180);
        }
        // "Quit Wyndlark" stands out from the menu under it.
        const QRect row = menu->actionGeometry(quit);
        // Row geometry is in points and the image has 2 pixels per point, so the loop doubles each
        // coordinate. It records the largest lightness difference from the background inside the
        // Quit row.
        int strongest = 0;
        for (int y = row.top() * 2; y < row.bottom() * 2; ++y) {
            for (int x = row.left() * 2; x < row.right() * 2; ++x) {
                strongest =
                    std::max(strongest, std::abs(image.pixelColor(x, y).lightness() - background));
            }
        }
        EXPECT_GT(strongest, 150);
        // Warning labels are found by their object name "warning". Each must follow the look:
        // 0xFF9F0A when dark and 0xFF9500 when light.
        for (const QLabel* label : menu->findChildren<QLabel*>()) {
            if (label->objectName() == "warning") {
                EXPECT_EQ(label->palette().color(QPalette::Disabled, QPalette::WindowText),
                          dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00));
            }
        }
    }
}

// An open menu takes the new texts of its lines in place, and grows to hold them, while its rows
// stay the same; a change of rows (a warning more) leaves it as it is, so that no command moves
// under the pointer. Drawn in both appearances once retitled.
TEST(StatusMenuScreenshotsTest, AnOpenMenuTakesNewLineTextsOnlyWhileItsRowsStay) {
    runtime::ManualClock clock;
    Animator animator(clock, Animator::Pace::instant);
    LookEnvironment environment(Look{Appearance::light, false, false}, animator);
    Facts facts;
    // Facts with a Wi-Fi name and a last error give exactly two lines, the lid line and the error
    // warning, as the later size check of 2 relies on.
    facts.wifiSSID = QStringLiteral("HomeWiFi");
    facts.lastError = QStringLiteral("could not restore sleep: pmset exited with status 1");
    const QList<Item> shown = StatusMenu::items(facts);
    const auto menu = StatusMenu::menu(shown, {});
    environment.install(*menu);
    menu->popup(QPoint(0, 0));
    ASSERT_TRUE(testkit::pumpUntil([&] { return menu->isVisible(); }));
    // The width when first opened, so the test can show the menu grows once its lines get longer.
    const int width = menu->width();
    // Every QLabel in the menu belongs to a line, so this returns the line texts in menu order.
    const auto lineTexts = [&] {
        QStringList texts;
        for (const QLabel* label : menu->findChildren<QLabel*>()) {
            texts << label->text();
        }
        return texts;
    };

    Facts joined = facts;
    joined.wifiSSID = QStringLiteral("Ana\u2019s iPhone hotspot, for the long road to the coast");
    joined.lastError = QStringLiteral("could not restore sleep: the helper did not answer");
    const QList<Item> retitled = StatusMenu::items(joined);
    // The new facts change only texts, not rows, so retitle must succeed and put the new texts
    // into the existing labels.
    EXPECT_TRUE(StatusMenu::retitle(*menu, shown, retitled));
    EXPECT_EQ(
        lineTexts(),
        (QStringList{
            "Lid: open \u00B7 Wi-Fi: Ana\u2019s iPhone hotspot, for the long road to the coast",
            "\u26A0 could not restore sleep: the helper did not answer"}));
    // Layout happens in the event loop, so the test waits for the menu to widen. A timeout means
    // the longer line would be cut at the old width.
    ASSERT_TRUE(testkit::pumpUntil([&] { return menu->width() > width; }))
        << "the longer line is cut at " << width;
    const QLabel* machine = menu->findChildren<QLabel*>().front();
    // The lid line's label must be at least as wide as its text needs, or the text would be cut.
    EXPECT_GE(machine->width(), machine->sizeHint().width());

    Facts more = joined;
    // The extra warning adds a row. Retitle must then refuse and leave the menu as it was, with
    // the same number of actions and two lines.
    more.foreignSleepWarning = QStringLiteral("Sleep is disabled by something else");
    const qsizetype rows = menu->actions().size();
    EXPECT_FALSE(StatusMenu::retitle(*menu, retitled, StatusMenu::items(more)));
    EXPECT_EQ(menu->actions().size(), rows);
    EXPECT_EQ(lineTexts().size(), 2);

    // Hidden again, so the retitled menu is drawn by the screenshot helper in both appearances.
    menu->hide();
    for (const bool dark : {false, true}) {
        environment.setLook(Look{dark ? Appearance::dark : Appearance::light, false, false});
        EXPECT_FALSE(testkit::saveScreenshot(*menu, "menu",
                                             dark ? "retitled-dark" : "retitled-light",
                                             testkit::windowBackdrop(dark))
                         .isNull());
    }
}

TEST(RelaunchPromptTest, NamesTheBrowserWhereverTheTextsMentionIt) {
    // A name containing "%2" checks that the name is put into every text as it is. It must not be
    // treated as a placeholder and replaced.
    const RelaunchPrompt prompt(QStringLiteral("%2 Browser"));
    EXPECT_EQ(prompt.title, "Quit and relaunch %2 Browser?");
    EXPECT_EQ(prompt.message,
              "Wyndlark quits %2 Browser and opens it again with the two flags that stop it "
              "throttling hidden windows. Your windows and tabs come back only if %2 Browser is "
              "set to reopen them on startup. If %2 Browser has not quit after 10 s, nothing is "
              "relaunched.");
}

// The browser's name is text from outside: the box shows it as it is, never as markup.
TEST(RelaunchPromptTest, AsksInAWarningBoxAndAnswersTrueOnlyForTheRelaunchButton) {
    const QString name = QStringLiteral("<b>Tom</b> & Jerry");
    const RelaunchPrompt prompt(name);
    // Runs once per button: clicking "Quit and relaunch" must answer true and clicking "Cancel"
    // must answer false.
    for (const auto& [button, answer] :
         {std::pair{"Quit and relaunch", true}, std::pair{"Cancel", false}}) {
        bool seen = false;
        // askBeforeRelaunch blocks in the box's own event loop. A zero-delay timer lets this
        // lambda inspect and answer the box once it is modal. The button text is copied into the
        // lambda because the loop variable is gone by then.
        QTimer::singleShot(0, [&, button = QString(button)] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = true;
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            // The two labels are found by the object names Qt's message box gives them. The
            // informative text goes through UnitSpacing::keepTogether first, and both labels must
            // be plain text.
            for (const auto& [objectName, text] :
                 {std::pair{"qt_msgbox_label", prompt.title},
                  std::pair{"qt_msgbox_informativelabel",
                            UnitSpacing::keepTogether(prompt.message)}}) {
                auto* label = box->findChild<QLabel*>(objectName);
                ASSERT_NE(label, nullptr) << objectName;
                EXPECT_EQ(label->text(), text) << objectName;
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << objectName;
            }
            QStringList buttons;
            for (QAbstractButton* candidate : box->buttons()) {
                buttons << candidate->text();
            }
            EXPECT_EQ(buttons.size(), 2);
            EXPECT_TRUE(buttons.contains("Quit and relaunch") && buttons.contains("Cancel"));
            // Clicks the button whose text matches. If none matches, rejecting the box ends its
            // loop so the test cannot hang.
            for (QAbstractButton* candidate : box->buttons()) {
                if (candidate->text() == button) {
                    candidate->click();
                    return;
                }
            }
            box->reject();
        });
        EXPECT_EQ(RelaunchPrompt::askBeforeRelaunch(name), answer) << button;
        EXPECT_TRUE(seen);
    }
}

// The message reads in a few lines of a box wider than its title, "10 s" on one line of them; the
// box takes the look of the menu it came from.
TEST(RelaunchPromptTest, TheMessageReadsInAFewLinesAndKeepsItsFigureWithItsUnit) {
    for (const bool dark : {false, true}) {
        runtime::ManualClock clock;
        Animator animator(clock);
        // A new look environment for each appearance, so the box can take the look of the menu it
        // came from.
        LookEnvironment environment(Look{dark ? Appearance::dark : Appearance::light}, animator);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = true;
            // The environment is installed on the box from inside its event loop, because the box
            // exists only while askBeforeRelaunch runs.
            environment.install(*box);
            const auto* message = box->findChild<QLabel*>("qt_msgbox_informativelabel");
            ASSERT_NE(message, nullptr);
            // A no-break space between "10" and "s" keeps the figure and its unit on the same
            // line.
            EXPECT_TRUE(message->text().contains(QStringLiteral("after 10\u00A0s,")));
            const QFontMetrics metrics = message->fontMetrics();
            // Counts the wrapped lines by measuring the text at the label's content width and
            // dividing by the line spacing.
            const int lines = metrics
                                  .boundingRect(QRect(0, 0, message->contentsRect().width(), 10000),
                                                Qt::TextWordWrap, message->text())
                                  .height() /
                              metrics.lineSpacing();
            EXPECT_LE(lines, 5) << "at " << message->width() << " wide";
            EXPECT_LE(box->width(), box->screen()->availableGeometry().width());
            EXPECT_FALSE(testkit::saveScreenshot(*box, "relaunch-prompt", dark ? "dark" : "light",
                                                 testkit::windowBackdrop(dark))
                             .isNull());
            // Rejecting closes the box, so askBeforeRelaunch returns false as checked below.
            box->reject();
        });
        EXPECT_FALSE(RelaunchPrompt::askBeforeRelaunch(QStringLiteral("Google Chrome")));
        EXPECT_TRUE(seen);
    }
}

} // namespace
} // namespace wyndlark::ui
