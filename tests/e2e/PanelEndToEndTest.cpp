#include "StatusItemDesktopTest.h"
#include "UpdatableCopy.h"
#include "platform/SoftwareUpdateController.h"
#include "support/QtPrinters.h"

#include <algorithm>

namespace wyndlark {
namespace {

using namespace std::chrono_literals;
using testkit::AccessibleElement;

const QString kAwakeMark = QStringLiteral("Wyndlark, keeping the Mac awake");

class PanelEndToEndTest : public testkit::StatusItemDesktopTest {};

// "Start" starts the selected preset, "Add" extends the running session by it, and holding the
// bar past its hold ends the session.
TEST_F(PanelEndToEndTest, StartStartsThePresetAddExtendsItAndHoldingTheBarEndsIt) {
    const double preset = Config().defaultPreset;
    launchReady();
    openPanel();
    click(kButton, "Start");
    // session.json is written early in the start; a click on the mark does nothing until the
    // start has finished.
    ASSERT_TRUE(m_run->waitForLog("session started until")) << m_run->log().toStdString();
    const auto started = runningSession();
    ASSERT_TRUE(started) << m_run->log().toStdString();
    EXPECT_NEAR((started->endsAt - started->startedAt).count(), preset, 0.5);
    QString last;
    EXPECT_TRUE(showHolds({"SleepDisabled 1"}, last)) << last.toStdString();
    EXPECT_TRUE(waitForNo(kButton, kCustomTime)) << shown();

    outlastReopenGuard();
    click(kButton, kAwakeMark);
    const auto add = waitFor(kButton, "Add 4h");
    ASSERT_TRUE(add) << shown();
    EXPECT_TRUE(m_desktop.saveGrab("panel", "desktop-running"));
    ASSERT_TRUE(m_desktop.display().click(add->extents.center()));
    const auto extended = runningSession(
        [&](const Session& s) { return (s.endsAt - started->endsAt).count() > preset - 1; });
    ASSERT_TRUE(extended) << m_run->log().toStdString();
    EXPECT_NEAR((extended->endsAt - started->endsAt).count(), preset, 0.5);

    outlastReopenGuard();
    click(kButton, kAwakeMark);
    const auto bar = holdBar();
    ASSERT_TRUE(bar) << shown();
    EXPECT_EQ(bar->description, "Press and hold, or activate to end");
    holdToEnd(bar->extents.center());
}

// With the real keyboard during a session, Tab walks the panel as it reads, top to bottom and
// left to right ("Hold to end" under "Add", before "Settings" below it), and round to the start;
// each control it stops at shows that it has the focus: its pixels change as the focus moves on.
TEST_F(PanelEndToEndTest, TabWalksThePanelAsItReadsAndEachStopShowsTheFocus) {
    launchReady();
    openPanel();
    click(kButton, "Start");
    ASSERT_TRUE(m_run->waitForLog("session started until")) << m_run->log().toStdString();
    outlastReopenGuard();
    click(kButton, kAwakeMark);
    ASSERT_TRUE(waitFor(kButton, "Add 4h")) << shown();
    // The island takes the keyboard with the panel; keys typed before would go elsewhere.
    ASSERT_TRUE(testkit::pumpUntil(
        [&] {
            const auto window = m_desktop.display().focusedWindow();
            return window && window->pid == m_run->pid() && window->title != "Wyndlark setup";
        },
        testkit::kStateLimit));
    // Round the panel once: the panel gives its first control the focus as it opens, so the walk
    // starts wherever Tab first lands and ends where it comes back. Each stop's pixels change
    // from how they looked before it took the focus.
    const auto changedPixels = [](const QRect& extents, const QImage& a, const QImage& b) {
        const QRect area = extents.intersected(a.rect());
        int changed = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor p = a.pixelColor(x, y);
                const QColor q = b.pixelColor(x, y);
                changed += std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                     std::abs(p.blue() - q.blue())}) >= 64
                               ? 1
                               : 0;
            }
        }
        return changed;
    };
    std::vector<AccessibleElement> stops;
    QImage before = m_desktop.display().grab();
    for (int i = 0; i < 24; ++i) {
        ASSERT_TRUE(m_desktop.display().keys({"Tab"}));
        std::optional<AccessibleElement> now;
        ASSERT_TRUE(testkit::pumpUntil(
            [&] {
                now = m_desktop.reader().focused();
                return now && (stops.empty() || now->name != stops.back().name);
            },
            testkit::kStateLimit))
            << "Tab left the focus on "
            << (stops.empty() ? "nothing" : stops.back().name.toStdString());
        if (!stops.empty() && now->name == stops.front().name) {
            break;
        }
        stops.push_back(*now);
        QImage shown;
        int changed = 0;
        EXPECT_TRUE(testkit::pumpUntil(
            [&] {
                shown = m_desktop.display().grab();
                changed = changedPixels(now->extents, shown, before);
                return changed >= 20;
            },
            testkit::kStateLimit))
            << now->name.toStdString() << " shows no focus: " << changed << " pixels changed";
        EXPECT_TRUE(m_desktop.saveGrab(
            "panel-focus", QString("desktop-running-%1").arg(stops.size(), 2, 10, QChar('0'))));
        before = shown;
    }
    ASSERT_GT(stops.size(), 1u);
    // In reading order from the control nearest the top left.
    const auto first = std::ranges::min_element(stops, [](const auto& a, const auto& b) {
        return std::pair(a.extents.top(), a.extents.left()) <
               std::pair(b.extents.top(), b.extents.left());
    });
    std::ranges::rotate(stops, first);
    QStringList names;
    for (const AccessibleElement& stop : stops) {
        names << stop.name;
    }
    const QStringList tail = {"Custom time",       "End when agents are idle",
                              "Mute on lid close", "Darken the display",
                              "Low Power Mode",    "Add 4h",
                              "End session",       "Settings"};
    ASSERT_GT(names.size(), tail.size()) << names.join(", ").toStdString();
    EXPECT_EQ(names.mid(names.size() - tail.size()), tail) << names.join(", ").toStdString();
    // Each stop lies below the one before, or beside it to its right.
    for (std::size_t i = 1; i < stops.size(); ++i) {
        const QRect before = stops[i - 1].extents;
        const QRect after = stops[i].extents;
        EXPECT_TRUE(after.top() > before.center().y() ||
                    (after.center().y() < before.bottom() && after.left() > before.left()))
            << names[qsizetype(i - 1)].toStdString() << " then "
            << names[qsizetype(i)].toStdString();
    }
}

// An update whose installer cannot start holds nothing back: the panel shows its normal screen,
// a start asked for begins at once, and the log says once why the update was not installed.
TEST_F(PanelEndToEndTest, AnUpdateWhoseInstallerCannotStartHoldsNoStartBack) {
    QString error;
    const QString app = testkit::publishedUpdatableCopy(m_machine, m_state, error);
    ASSERT_FALSE(app.isEmpty()) << error.toStdString();
    ASSERT_TRUE(
        QFile::setPermissions(m_machine.path(platform::SoftwareUpdateController::kInstallerPath),
                              QFile::ReadOwner | QFile::WriteOwner));
    launchReady(app);
    const QString notInstalled = "updates: 1.0.1 was not installed: the installer ";
    ASSERT_TRUE(m_run->waitForLog(notInstalled, std::chrono::seconds(180)))
        << m_run->log().toStdString();

    openPanel();
    EXPECT_FALSE(
        m_desktop.reader()
            .find(m_run->pid(),
                  [](const AccessibleElement& e) { return e.name.contains("Updating Wyndlark"); })
            .has_value())
        << shown();
    click(kButton, "Start");
    ASSERT_TRUE(m_run->waitForLog("session started until")) << m_run->log().toStdString();
    EXPECT_TRUE(runningSession()) << m_run->log().toStdString();
    EXPECT_EQ(m_run->log().count(notInstalled), 1) << m_run->log().toStdString();
    EXPECT_FALSE(m_run->log().contains("waits for the update")) << m_run->log().toStdString();
}

// A right click on the mark shows the status menu, whose first line tells the machine's state:
// read as a screen reader reads a menu, from the item the arrow key moves the focus to.
TEST_F(PanelEndToEndTest, ARightClickShowsTheMachineLine) {
    launchReady();
    const auto item = openStatusMenu(kIdleMark);
    ASSERT_TRUE(item) << shown();
    const std::vector<AccessibleElement> menu = m_desktop.reader().around(*item);
    const auto line = std::ranges::find_if(menu, [](const AccessibleElement& e) {
        return e.role == "menu item" && e.name.startsWith("Lid: open");
    });
    ASSERT_NE(line, menu.end()) << shown();
    EXPECT_FALSE(line->enabled);
    EXPECT_TRUE(std::ranges::any_of(
        menu, [](const AccessibleElement& e) { return e.name == "Quit Wyndlark" && e.enabled; }));
    EXPECT_TRUE(m_desktop.saveGrab("menu", "desktop-machine-line"));
    EXPECT_FALSE(m_desktop.reader().find(m_run->pid(), kButton, kCustomTime)) << shown();
}

// A right click on the mark with the panel open shows the status menu above it: Escape on the
// real keyboard closes the menu alone, and the next Escape the panel.
TEST_F(PanelEndToEndTest, EscapeClosesTheMenuAboveThePanelAndThenThePanel) {
    launchReady();
    openPanel();
    const auto item = openStatusMenu(kIdleMark);
    ASSERT_TRUE(item) << shown();
    const auto menuShown = [&] {
        return std::ranges::any_of(m_desktop.reader().around(*item),
                                   [](const AccessibleElement& e) {
                                       return e.role == "menu item" && e.name == "Quit Wyndlark";
                                   });
    };
    ASSERT_TRUE(menuShown()) << shown();

    ASSERT_TRUE(m_desktop.display().keys({"Escape"}));
    ASSERT_TRUE(testkit::pumpUntil([&] { return !menuShown(); }, testkit::kStateLimit))
        << "the menu stayed";
    EXPECT_TRUE(m_desktop.reader().find(m_run->pid(), kButton, kCustomTime))
        << "the panel went with the menu\n"
        << shown();

    ASSERT_TRUE(m_desktop.display().keys({"Escape"}));
    EXPECT_TRUE(waitForNo(kButton, kCustomTime)) << shown();
}

// A start whose pmset fails leaves sleep journaled and the failed restore on screen. Once the
// recovery agent has put sleep back through the helper daemon and cleared it from the journal,
// the open panel drops both warnings: what it shows follows the journal another process changed.
TEST_F(PanelEndToEndTest, TheWarningsGoOnceTheAgentHasPutSleepBack) {
    const QString held = QStringLiteral("Sleep still held with no session");
    const QString undo = QStringLiteral("could not restore sleep: ");
    const auto warns = [&](const AccessibleElement& e) {
        return e.name == held || e.name.startsWith(undo);
    };
    launchReady();
    m_machine.setFault("pmset", R"({"args": ["-a", "disablesleep"], "status": 1,
                                    "stderr": "pmset: the power setting could not be changed\n"})");
    openPanel();
    click(kButton, "Start");
    ASSERT_TRUE(m_run->waitForLog("could not restore sleep: ")) << m_run->log().toStdString();
    const auto journaled = journal();
    ASSERT_TRUE(journaled && journaled->sleepDisabledByUs);
    // The failed start gives way to the boxes with its digits; closed, the panel opens again.
    type(kStrip, {"Escape"});
    ASSERT_TRUE(waitForNo(kArea, "Minutes")) << shown();
    outlastReopenGuard();
    openPanel();
    std::vector<AccessibleElement> warnings;
    ASSERT_TRUE(testkit::pumpUntil(
        [&] {
            warnings.clear();
            for (const auto& e : m_desktop.reader().shown(m_run->pid())) {
                if (warns(e)) {
                    warnings.push_back(e);
                }
            }
            return std::ranges::any_of(warnings, [&](const auto& e) { return e.name == held; }) &&
                   std::ranges::any_of(warnings,
                                       [&](const auto& e) { return e.name.startsWith(undo); });
        },
        testkit::kStateLimit))
        << shown();
    EXPECT_TRUE(m_desktop.saveGrab("panel", "desktop-sleep-still-held"));

    m_machine.setFault("pmset", "[]");
    runAgentNow();
    QString last;
    ASSERT_TRUE(showHolds({"SleepDisabled 0"}, last)) << last.toStdString();
    EXPECT_TRUE(testkit::pumpUntil(
        [&] {
            const auto shownNow = m_desktop.reader().shown(m_run->pid());
            const bool panel = std::ranges::any_of(shownNow, [](const AccessibleElement& e) {
                return e.role == kButton && e.name == "Start";
            });
            return panel && std::ranges::none_of(shownNow, warns);
        },
        testkit::kStateLimit))
        << shown() << log().toStdString();
    EXPECT_TRUE(m_desktop.saveGrab("panel", "desktop-sleep-put-back"));
}

// Until setup is complete a click on the mark opens the setup window and no panel.
TEST_F(PanelEndToEndTest, WithSetupIncompleteAClickOpensNoPanel) {
    launch();
    ASSERT_TRUE(waitForFocus("Wyndlark setup")) << shown();
    click(kButton, kIdleMark);
    EXPECT_TRUE(m_run->waitForLog("panel: setup is incomplete; the setup assistant opens instead"))
        << m_run->log().toStdString();
    EXPECT_TRUE(waitFor(kArea, "Wyndlark setup")) << shown();
    EXPECT_FALSE(m_desktop.reader().find(m_run->pid(), kButton, kCustomTime)) << shown();
    EXPECT_FALSE(sessionFileExists());
}

} // namespace
} // namespace wyndlark
