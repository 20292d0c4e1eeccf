/*
 * Drives PanelView, the panel of session controls, through a fake panel source on a manual clock,
 * and checks its buttons, picker, switches, notices, timer card, keyboard focus and layout. The
 * PanelViewTest fixture seeds the source with presets of 30m, 1h and 2h, with 1h as the default.
 * Its open() builds a view whose actions append one line each to `calls`, shows it and makes it
 * the active window. Tests change the source or advance the clock after opening and check what the
 * view shows: buttons found by accessible name, the recorded calls, or pixels in saved
 * screenshots. Calling open() again replaces the earlier view, so a loop can reopen after each
 * change to the source.
 */
#include "app/ui/panel/PanelView.h"
#include "app/ui/brand/Animator.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/components/BrandSegmented.h"
#include "app/ui/components/HoldToEndBar.h"
#include "app/ui/components/LimeSwitch.h"
#include "app/ui/island/IslandModel.h"
#include "app/ui/islandview/IslandView.h"
#include "app/ui/panel/PanelTimerCard.h"
#include "platform/OpenedURLs.h"
#include "runtime/ManualClock.h"
#include "support/QtPrinters.h"
#include "support/ui/FakePanelSource.h"
#include "support/ui/Screenshot.h"
#include "support/ui/StagedUpdates.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

using runtime::Seconds;
using testkit::FakePanelSource;

// Only the preset list and the default change; every other setting keeps Config's default value.
Config presets(std::vector<double> presets, double defaultPreset) {
    Config config;
    config.presets = std::move(presets);
    config.defaultPreset = defaultPreset;
    return config;
}

// The session lasts exactly 3600 s, which is the base for the timer fractions checked later.
Session hourFrom(runtime::WallTime start) {
    return Session{start, start + Seconds(3600), {}};
}

// A panel over a fake source on a manual clock, whose actions write what they were asked.
class PanelViewTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so m_clock exists before m_animator uses it and
    // m_animator before m_environment. The instant pace means animations settle without the clock
    // moving.
    PanelViewTest()
        : m_animator(m_clock, Animator::Pace::instant)
        , m_environment(Look{}, m_animator) {
        // 1800, 3600 and 7200 s label as 30m, 1h and 2h. With nothing picked, Start starts 3600.
        m_source.setConfig(presets({1800, 3600, 7200}, 3600));
    }

    // Every action is a lambda that records its name and argument, for example "start 3600" or
    // "stop waiting uid-1", so a test checks a whole sequence of clicks with one list comparison.
    PanelView& open(bool onIsland = false) {
        PanelActions actions;
        actions.start = [this](Seconds d) { calls << QString("start %1").arg(d.count()); };
        actions.extend = [this](Seconds d) { calls << QString("extend %1").arg(d.count()); };
        actions.end = [this] { calls << "end"; };
        actions.customTime = [this] { calls << "custom time"; };
        actions.openSettings = [this] { calls << "settings"; };
        actions.quit = [this] { calls << "quit"; };
        actions.relaunchBrowser = [this](const ThrottledBrowser& b) {
            calls << "relaunch " + b.bundleId;
        };
        actions.stopWaiting = [this](const SavedAudioOutput& o) {
            calls << "stop waiting " + o.deviceUID;
        };
        actions.allowLocation = [this] { calls << "allow location"; };
        // Assigning here destroys any view that an earlier open() made in the same test.
        m_view = std::make_unique<PanelView>(m_source, std::move(actions), onIsland, m_clock);
        m_environment.install(*m_view);
        m_view->show();
        // Return reaches the shortcuts of the active window only.
        QApplication::setActiveWindow(m_view.get());
        return *m_view;
    }

    // The shown button that assistive technologies know by `name`; null when there is none.
    [[nodiscard]] QAbstractButton* button(const QString& name) const {
        // The first visible match wins. A button that exists but is hidden counts as absent, which
        // is how tests see Start and Add swap places.
        for (QAbstractButton* candidate : m_view->findChildren<QAbstractButton*>()) {
            if (candidate->accessibleName() == name && candidate->isVisibleTo(m_view.get())) {
                return candidate;
            }
        }
        return nullptr;
    }
    // Gives the accessible names of all visible buttons in findChildren order. Tests use it as a
    // baseline to diff against after adding notices.
    [[nodiscard]] QStringList shownButtons() const {
        QStringList names;
        for (QAbstractButton* candidate : m_view->findChildren<QAbstractButton*>()) {
            if (candidate->isVisibleTo(m_view.get())) {
                names << candidate->accessibleName();
            }
        }
        return names;
    }
    // The pointer is dereferenced as found, so every caller relies on the view holding a picker.
    [[nodiscard]] BrandSegmented& picker() const {
        return *m_view->findChild<BrandSegmented*>(QString(), Qt::FindChildrenRecursively);
    }
    [[nodiscard]] PanelTimerCard& timer() const { return *m_view->findChild<PanelTimerCard*>(); }
    // The key goes to the view itself. It reaches the Return shortcut only because open() made the
    // view the active window.
    void pressReturn() { QTest::keyClick(m_view.get(), Qt::Key_Return); }

    runtime::ManualClock m_clock;
    Animator m_animator;
    LookEnvironment m_environment;
    FakePanelSource m_source;
    std::unique_ptr<PanelView> m_view;
    QStringList calls;
};

TEST_F(PanelViewTest, TheControlsCallTheirActionsWithThePresetPickedAtTheClick) {
    open();
    ASSERT_NE(button("Start"), nullptr);
    EXPECT_NE(button("Quit"), nullptr);
    EXPECT_EQ(button("Add 30m"), nullptr);
    // Start is clicked before anything is picked, so it uses the default 3600 s. Picking segment 0
    // then changes what Return starts to 1800.
    button("Start")->click();
    picker().segment(0).click();
    pressReturn();
    button("Custom time")->click();
    button("Settings")->click();
    button("Quit")->click();
    EXPECT_EQ(calls, (QStringList{"start 3600", "start 1800", "custom time", "settings", "quit"}));

    // During a session Add takes the place of Start, with the preset picked before, and Quit goes.
    calls.clear();
    m_source.setSession(hourFrom(m_clock.now()));
    EXPECT_EQ(button("Start"), nullptr);
    EXPECT_EQ(button("Quit"), nullptr);
    ASSERT_NE(button("Add 30m"), nullptr);
    button("Add 30m")->click();
    // Picking the third segment relabels Add to the 2h preset, so the button has to be looked up
    // again by its new name.
    picker().segment(2).click();
    ASSERT_NE(button("Add 2h"), nullptr);
    button("Add 2h")->click();
    pressReturn();
    EXPECT_EQ(calls, (QStringList{"extend 1800", "extend 7200"})) << "Return starts nothing";
}

TEST_F(PanelViewTest, DuringASessionHoldingTheBarUnderAddEndsIt) {
    m_source.setSession(hourFrom(m_clock.now()));
    open();
    auto* bar = m_view->findChild<HoldToEndBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisibleTo(m_view.get()));
    EXPECT_EQ(bar->accessibleName(), "End session");
    QTest::mousePress(bar, Qt::LeftButton);
    // After 0.59 s held, nothing has fired. The next 0.01 s makes 0.6 s, and by the time the mouse
    // is released, end has been recorded exactly once.
    m_clock.advance(Seconds(0.59));
    EXPECT_TRUE(calls.isEmpty());
    m_clock.advance(Seconds(0.01));
    QTest::mouseRelease(bar, Qt::LeftButton);
    EXPECT_EQ(calls, QStringList{"end"});

    // Clearing the session hides the bar in the same view, without reopening.
    m_source.setSession(std::nullopt);
    EXPECT_FALSE(bar->isVisibleTo(m_view.get()));
}

// The panel's own Return starts a session; on the focused bar Return ends the running one, at
// once, as Space does.
TEST_F(PanelViewTest, ReturnOrSpaceOnTheFocusedBarEndsTheSessionAtOnce) {
    m_source.setSession(hourFrom(m_clock.now()));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        calls.clear();
        // Each key gets a fresh view and a cleared call list, so one key's end does not count for
        // the other.
        open();
        auto* bar = m_view->findChild<HoldToEndBar*>();
        ASSERT_NE(bar, nullptr);
        // Focus is put on the bar explicitly, because the panel opens with the keyboard held by
        // the view itself.
        bar->setFocus();
        ASSERT_TRUE(bar->hasFocus());
        QTest::keyClick(bar, key);
        EXPECT_EQ(calls, QStringList{"end"}) << QKeySequence(key).toString().toStdString();
    }
}

// The menu's key equivalents work while the panel holds the keyboard, in every state.
TEST_F(PanelViewTest, ControlCommaOpensTheSettingsAndControlQQuits) {
    for (const bool running : {false, true}) {
        // std::optional(hourFrom(...)) deduces optional<Session>, which lets the conditional's two
        // branches share a type with std::nullopt.
        m_source.setSession(running ? std::optional(hourFrom(m_clock.now())) : std::nullopt);
        calls.clear();
        open();
        QTest::keyClick(m_view.get(), Qt::Key_Comma, Qt::ControlModifier);
        QTest::keyClick(m_view.get(), Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(calls, (QStringList{"settings", "quit"})) << running;
    }
}

// Tab walks the panel as it reads, top to bottom and left to right, and back to the start; each
// control it stops at shows that it has the focus, off the island in either appearance and on it,
// where the panel is always dark. One picture per stop.
TEST_F(PanelViewTest, TabFollowsTheReadingOrderAndEveryStopShowsItHasTheFocus) {
    const ThrottledBrowser browser{"com.example.browser", "Browser"};
    // A notice with a Relaunch action adds a focusable button, which becomes the last stop in the
    // top part.
    m_source.setNoticesWithActions({{"Browser is throttled in the backgroundRelaunch",
                                     "Browser is throttled in the background", "Relaunch",
                                     PanelNotice::Action(PanelNotice::RelaunchBrowser{browser})}});
    // The reading order runs: three preset segments, Custom time, the four option switches, and
    // the notice's button.
    const QStringList top = {"30m",
                             "1h",
                             "2h",
                             "Custom time",
                             "End when agents are idle",
                             "Mute on lid close",
                             "Darken the display",
                             "Low Power Mode",
                             "Relaunch"};
    // The bottom row depends on the state. While idle it is Start, Settings and Quit. While
    // running it is Add with the default 1h, the End session bar and Settings.
    const struct {
        const char* name;
        bool running;
        QStringList bottom;
    } states[] = {
        {"idle", false, {"Start", "Settings", "Quit"}},
        {"running", true, {"Add 1h", "End session", "Settings"}},
    };
    const struct {
        const char* name;
        Appearance appearance;
        bool onIsland;
        QColor backdrop;
    } looks[] = {
        {"light", Appearance::light, false, testkit::windowBackdrop(false)},
        {"dark", Appearance::dark, false, testkit::windowBackdrop(true)},
        {"island", Appearance::light, true, QColor(Qt::black)},
    };
    // The name is read through the accessibility interface rather than from button text, because
    // the End session bar is among the stops.
    const auto nameOf = [](QWidget* widget) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };
    for (const auto& state : states) {
        m_source.setSession(state.running ? std::optional(hourFrom(m_clock.now())) : std::nullopt);
        for (const auto& look : looks) {
            const QString name = QString("%1-%2").arg(state.name, look.name);
            SCOPED_TRACE(name.toStdString());
            // The look is set before open(), so the newly built view receives it when installed.
            m_environment.setLook(Look{look.appearance});
            PanelView& view = open(look.onIsland);
            if (look.onIsland) {
                LookEnvironment::forceAppearance(view, Appearance::dark);
            }
            // Sizing to the hint gives every screenshot in a run the same layout, so focused and
            // unfocused pixels line up.
            view.resize(view.sizeHint());
            // The panel opens holding the keyboard itself: no control shows the focus yet.
            EXPECT_EQ(QApplication::focusWidget(), &view);
            const QImage unfocused =
                testkit::saveScreenshot(view, "panel-focus", name + "-none", look.backdrop);
            QStringList stops;
            const QStringList expected = top + state.bottom;
            // The loop runs one time more than there are expected stops. The extra Tab has to wrap
            // back to the first stop; it is recorded but not photographed.
            for (qsizetype i = 0; i <= expected.size(); ++i) {
                QWidget* from = QApplication::focusWidget();
                // Tab goes to the widget that holds focus, or to the view when none does.
                QTest::keyClick(from ? from : &view, Qt::Key_Tab);
                QWidget* focused = QApplication::focusWidget();
                ASSERT_NE(focused, nullptr) << stops.join(", ").toStdString();
                stops << nameOf(focused);
                if (i == expected.size()) {
                    break;
                }
                const QImage shown = testkit::saveScreenshot(
                    view, "panel-focus", QString("%1-%2").arg(name).arg(i + 1, 2, 10, QChar('0')),
                    look.backdrop);
                // The control's own pixels, focused and not: the mark must be plain to see.
                const QRect area(focused->mapTo(&view, QPoint(0, 0)) * 2, focused->size() * 2);
                int changed = 0;
                for (int y = area.top(); y <= area.bottom(); ++y) {
                    for (int x = area.left(); x <= area.right(); ++x) {
                        const QColor a = shown.pixelColor(x, y);
                        const QColor b = unfocused.pixelColor(x, y);
                        // Distance is the largest difference on any one channel. At 64 or more,
                        // for example (30,30,30) becoming (120,200,40), the pixel counts as
                        // changed.
                        const int distance =
                            std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                      std::abs(a.blue() - b.blue())});
                        changed += distance >= 64 ? 1 : 0;
                    }
                }
                // At least 40 changed pixels inside the control are required for each stop.
                EXPECT_GE(changed, 40) << nameOf(focused).toStdString();
            }
            // The final stop must equal the first one, which proves that Tab wrapped around.
            EXPECT_EQ(stops, expected + QStringList{expected.front()});
        }
    }
}

TEST_F(PanelViewTest, WhileAStartIsUnderWayStartIsDisabledAndQuitIsGone) {
    m_source.setStarting(true);
    open();
    EXPECT_EQ(button("Start"), nullptr);
    // While starting, the Start button's place is taken by a disabled "Starting…" button.
    QAbstractButton* starting = button("Starting…");
    ASSERT_NE(starting, nullptr);
    EXPECT_FALSE(starting->isEnabled());
    EXPECT_EQ(button("Quit"), nullptr);
    // Neither a click on the disabled button nor Return records anything.
    QTest::mouseClick(starting, Qt::LeftButton);
    pressReturn();
    EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();

    // Clearing the flag brings back an enabled Start and the Quit button.
    m_source.setStarting(false);
    ASSERT_NE(button("Start"), nullptr);
    EXPECT_TRUE(button("Start")->isEnabled());
    EXPECT_NE(button("Quit"), nullptr);
}

TEST_F(PanelViewTest, ADefaultOfZeroPicksTheFirstSegmentAndWithoutOneStartStaysDisabled) {
    const struct {
        const char* name;
        Config config;
        QStringList calls;
    } cases[] = {
        {"presets", presets({7200, 900}, 0), {"start 900"}},
        {"no usable preset", presets({0}, -1), {}},
    };
    for (const auto& c : cases) {
        calls.clear();
        m_source.setConfig(c.config);
        open();
        ASSERT_NE(button("Start"), nullptr) << c.name;
        EXPECT_EQ(button("Start")->isEnabled(), !c.calls.isEmpty()) << c.name;
        QTest::mouseClick(button("Start"), Qt::LeftButton);
        pressReturn();
        // Both the click and Return start a session, so the expected list is doubled: "start 900"
        // twice.
        EXPECT_EQ(calls, c.calls.isEmpty() ? QStringList{} : c.calls + c.calls) << c.name;
    }
}

TEST_F(PanelViewTest, EachOptionSwitchMakesOneUpdateOfItsOwnSettingAndFollowsTheSource) {
    open();
    const struct {
        const char* title;
        // A pointer to a bool member lets one loop read and flip each setting in turn.
        bool Config::*key;
    } options[] = {
        {"End when agents are idle", &Config::endWhenAgentsIdle},
        {"Mute on lid close", &Config::muteOnLidClose},
        {"Darken the display", &Config::darkenDisplayOnLidClose},
        {"Low Power Mode", &Config::lowPowerOnLidClose},
    };
    QStringList titles;
    for (const LimeSwitch* toggle : m_view->findChildren<LimeSwitch*>()) {
        titles << toggle->text();
    }
    EXPECT_EQ(titles, (QStringList{"End when agents are idle", "Mute on lid close",
                                   "Darken the display", "Low Power Mode"}));
    for (const auto& option : options) {
        const Config before = m_source.config();
        const int updates = m_source.updateCount();
        LimeSwitch* toggle = nullptr;
        // If two switches shared a title, the last one would win, but the titles check above rules
        // that out.
        for (LimeSwitch* candidate : m_view->findChildren<LimeSwitch*>()) {
            if (candidate->text() == option.title) {
                toggle = candidate;
            }
        }
        ASSERT_NE(toggle, nullptr) << option.title;
        EXPECT_EQ(toggle->isChecked(), before.*option.key) << option.title;
        QTest::mouseClick(toggle, Qt::LeftButton);
        // Each click must produce exactly one update to the source.
        EXPECT_EQ(m_source.updateCount(), updates + 1) << option.title;
        // Only the clicked setting flips. Every other field must equal its value from before the
        // click.
        Config expected = before;
        expected.*option.key = !(before.*option.key);
        EXPECT_EQ(m_source.config(), expected) << option.title;
        EXPECT_EQ(toggle->isChecked(), expected.*option.key) << option.title;
    }

    // A change made elsewhere shows at once.
    Config changed = m_source.config();
    changed.lowPowerOnLidClose = !changed.lowPowerOnLidClose;
    m_source.setConfig(changed);
    // The last switch in findChildren order is Low Power Mode, as the titles check above shows.
    EXPECT_EQ(m_view->findChildren<LimeSwitch*>().back()->isChecked(), changed.lowPowerOnLidClose);
}

TEST_F(PanelViewTest, NoticesShowOnlyWhenThereAreSomeWithAButtonOnlyForATitleAndAnAction) {
    open();
    QWidget* card = nullptr;
    // Labels are skipped because a label can carry the same accessible name as its row. The first
    // widget that is not a label counts as the row.
    const auto rowNamed = [this](const QString& text) -> QWidget* {
        for (QWidget* widget : m_view->findChildren<QWidget*>()) {
            if (widget->accessibleName() == text && !qobject_cast<QLabel*>(widget)) {
                return widget;
            }
        }
        return nullptr;
    };
    // This baseline of buttons shown before any notices is what the added buttons are measured
    // against.
    const QStringList controls = shownButtons();

    const ThrottledBrowser browser{"com.example.browser", "Browser"};
    const SavedAudioOutput output{"uid-1", QStringLiteral("Speakers"), 0.5F, false, std::nullopt};
    // Of the five notices, three have both a title and an action. One has a title with no action
    // and one has an action with no title, and only the first three should get buttons.
    m_source.setNoticesWithActions({
        {"Browser is throttled in the backgroundRelaunch", "Browser is throttled in the background",
         "Relaunch", PanelNotice::Action(PanelNotice::RelaunchBrowser{browser})},
        {"Speakers is still mutedStop waiting", "Speakers is still muted", "Stop waiting",
         PanelNotice::Action(PanelNotice::StopWaiting{output})},
        {"Location permission is missing for the hotspotAllow",
         "Location permission is missing for the hotspot", "Allow",
         PanelNotice::Action(PanelNotice::AllowLocation{})},
        {"A title without an action", "A title without an action", "Orphan", std::nullopt},
        {"An action without a title", "An action without a title", std::nullopt,
         PanelNotice::Action(PanelNotice::AllowLocation{})},
    });
    for (const char* text : {"Browser is throttled in the background", "Speakers is still muted",
                             "Location permission is missing for the hotspot",
                             "A title without an action", "An action without a title"}) {
        QWidget* row = rowNamed(text);
        ASSERT_NE(row, nullptr) << text;
        EXPECT_TRUE(row->isVisibleTo(m_view.get())) << text;
        // All the rows share one parent, so whichever row is seen last serves as the card for the
        // hide check below.
        card = row->parentWidget();
    }
    // removeOne takes away one occurrence for each baseline name, so only the buttons the notices
    // added remain, in order.
    QStringList added = shownButtons();
    for (const QString& control : controls) {
        added.removeOne(control);
    }
    EXPECT_EQ(added, (QStringList{"Relaunch", "Stop waiting", "Allow"}));
    button("Relaunch")->click();
    button("Stop waiting")->click();
    button("Allow")->click();
    EXPECT_EQ(calls, (QStringList{"relaunch com.example.browser", "stop waiting uid-1",
                                  "allow location"}));

    // An empty list hides the card and returns the buttons to exactly the baseline.
    m_source.setNotices({});
    EXPECT_FALSE(card->isVisibleTo(m_view.get()));
    EXPECT_EQ(shownButtons(), controls);
}

TEST_F(PanelViewTest, AssistiveTechnologiesReadTheCardThePickerTheSwitchesAndTheHints) {
    open();
    // The card's name must match the snapshot's own text for the current time, so the card and the
    // snapshot cannot drift apart.
    EXPECT_EQ(timer().accessibleName(), m_view->snapshot().timerAccessibility(m_clock.now(), {}));
    EXPECT_TRUE(timer().accessibleName().startsWith("No session. With 1h it would end at "));
    EXPECT_EQ(picker().accessibleName(), "Duration");
    // The description follows the picked preset: the 1h default first, then 30m after segment 0 is
    // picked.
    EXPECT_EQ(button("Start")->accessibleDescription(), "Keeps the Mac awake for 1h");
    EXPECT_EQ(button("Custom time")->accessibleDescription(),
              "Opens the time boxes in the menu bar");
    picker().segment(0).click();
    EXPECT_EQ(button("Start")->accessibleDescription(), "Keeps the Mac awake for 30m");

    m_source.setSession(hourFrom(m_clock.now()));
    // During a session the same picker is renamed, because its values now extend the session.
    EXPECT_EQ(picker().accessibleName(), "Extend by");
    EXPECT_TRUE(timer().accessibleName().startsWith("Time left 1 hour. Ends at "))
        << timer().accessibleName().toStdString();
}

TEST_F(PanelViewTest, TheTimerCardReadsTheSourceAgainEverySecondWhileShown) {
    m_source.setSession(hourFrom(m_clock.now()));
    m_source.setCountdownText("60:00");
    open();
    // With 3600 s of the session left, the ring is full. After 1800 s it is half.
    EXPECT_DOUBLE_EQ(timer().drawnFraction(), 1.0);
    m_clock.advance(Seconds(1800));
    EXPECT_DOUBLE_EQ(timer().drawnFraction(), 0.5);
    EXPECT_TRUE(timer().accessibleName().startsWith("Time left 30 minutes. "))
        << timer().accessibleName().toStdString();

    m_view->hide();
    m_clock.advance(Seconds(600));
    // While hidden, the card keeps the last drawn fraction even though the clock moves 600 s.
    EXPECT_DOUBLE_EQ(timer().drawnFraction(), 0.5) << "no redraw while hidden";
    m_view->show();
    // Showing the view again redraws at once: 2400 s have passed, leaving 1200 of 3600, which is a
    // third.
    EXPECT_NEAR(timer().drawnFraction(), 1.0 / 3, 1e-9);
}

// The end time beside the ring reads on one line, in the C locale (whose own short time style
// shows seconds) and in English at its widest ("12:58 PM"), idle and running.
TEST_F(PanelViewTest, TheEndsLineTakesOneLineBesideTheRing) {
    // Advancing gives the times a nonzero seconds part, which the C locale's short time style
    // shows.
    m_clock.advance(Seconds(3 * 3600 + 58 * 60 + 37));
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        for (const bool running : {false, true}) {
            const std::string name = locale.name().toStdString() + (running ? " running" : " idle");
            // The default locale is set before open(), so the new view formats its times with it.
            // It is restored after the loop.
            QLocale::setDefault(locale);
            m_source.setSession(running ? std::optional(hourFrom(m_clock.now())) : std::nullopt);
            open();
            m_view->resize(m_view->sizeHint());
            const QImage card = timer().grab().toImage();
            // The card lies on a carbon block, dark in either appearance.
            const QColor ink = Theme::text.resolve(LookEnvironment::lookOf(timer()).appearance);
            // Rows beside the ring with the ends line's ink in them: one run of them, one line.
            int runs = 0;
            bool inRun = false;
            for (int y = 0; y < card.height(); ++y) {
                bool inked = false;
                // Only columns to the right of the ring are scanned. A row counts as inked only
                // when some pixel equals the ink color exactly.
                for (int x = static_cast<int>(PanelTimerCard::kRing) + 1; x < card.width(); ++x) {
                    inked = inked || card.pixelColor(x, y) == ink;
                }
                // A run starts at each row that is inked after a row that was not. One run means
                // the line never wrapped.
                runs += inked && !inRun ? 1 : 0;
                inRun = inked;
            }
            EXPECT_EQ(runs, 1) << name << ": " << timer().accessibleName().toStdString();
            EXPECT_FALSE(
                testkit::saveScreenshot(
                    timer(), "panel",
                    QString("ends-line-%1-%2").arg(locale.name(), running ? "running" : "idle"),
                    QColor(0x111111))
                    .isNull());
        }
    }
    // Restores the English default so later tests format times as before.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST_F(PanelViewTest, ALongNameWithoutSpacesWrapsInsideTheTimerCard) {
    // Lines enough to make the card taller than its ring.
    m_source.setDetails({"Lid: open", "Docker paused", "2 apps frozen", "last gap 12s"});
    open();
    // Sets an SSID of `length` W characters, which have no break points, and returns the height
    // the card wants at its current width.
    const auto heightWithName = [this](int length) {
        m_source.statusValues().setWifiSSID(QString(length, u'W'));
        return timer().heightForWidth(timer().width());
    };
    const int shortName = heightWithName(1);
    const int longName = heightWithName(32);
    const int longerName = heightWithName(64);
    // The height must grow strictly from 1 to 32 to 64 characters, which proves the name keeps
    // wrapping inside the card.
    EXPECT_GT(longName, shortName);
    EXPECT_GT(longerName, longName) << "the name breaks into more lines, not past the card";
}

// The island lays out what it hosts at its own inner width, wider than the panel's. During a
// session with an update waiting, the timer card's lines are taller than its ring: each of them
// keeps its room there (the machine line lost its last words), and the battery is told once.
TEST_F(PanelViewTest, InTheIslandTheTimerCardKeepsRoomForEveryLineAndTellsTheBatteryOnce) {
    // An update is staged to show after the session, which adds lines to the card.
    testkit::StagedUpdates updates(UpdateRules::Screen::afterSession);
    m_source.setUpdates(&updates.coordinator());
    m_source.setSession(hourFrom(m_clock.now()));
    m_source.statusValues().setBatteryPercent(80);
    m_source.statusValues().setIsCharging(true);
    m_source.statusValues().setWifiSSID("Studio 5G");
    m_source.setDetails({"Lid: open · 18.0 W · 80% charging · Wi-Fi: Studio 5G",
                         "Agent mode: ends after 30 min idle"});
    QWidget window;
    m_environment.install(window);
    window.resize(500, 900);
    IslandModel model;
    // With a notch set and the island switched to panel mode, the island hosts the panel.
    model.setNotch(QSizeF(200, 32));
    auto* island = new IslandView(model, m_source, m_clock, &window);
    island->resize(window.size());
    window.show();
    // The panel is built with empty actions because this test only measures layout and reads the
    // accessible name.
    auto* panel = new PanelView(m_source, {}, true, m_clock);
    island->setPanel(panel);
    model.setMode(IslandModel::Mode::panel);
    m_clock.advance(Seconds(2));
    // The clock step and the flush of posted events let the switch to panel mode and its layout
    // finish before the card is measured.
    QCoreApplication::sendPostedEvents();

    const PanelTimerCard& card = *panel->findChild<PanelTimerCard*>();
    ASSERT_TRUE(card.isVisible());
    EXPECT_GT(card.height(), PanelTimerCard::kRing) << "more lines than the ring is tall";
    // The card must be at least as tall as its own heightForWidth at the width it got, so no line
    // is clipped.
    EXPECT_GE(card.height(), card.heightForWidth(card.width()));
    // "80% charging" is set both through the status values and in the details line, yet it must
    // appear only once.
    EXPECT_EQ(card.accessibleName().count("80% charging"), 1)
        << card.accessibleName().toStdString();
}

TEST_F(PanelViewTest, ANoticeWithAnUnbrokenNameKeepsThePanelWidthAndItsButtonInside) {
    open();
    // 200 characters with no space, so the name cannot break at a word boundary.
    const QString name(200, u'B');
    m_source.setNoticesWithActions(
        {{name + " is throttled in the backgroundRelaunch",
          name + " is throttled in the background", "Relaunch",
          PanelNotice::Action(PanelNotice::RelaunchBrowser{ThrottledBrowser{"b", name}})}});
    m_view->resize(m_view->sizeHint());
    // Only layout requests are flushed, so the button's position is final before it is mapped into
    // the view.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QAbstractButton* relaunch = button("Relaunch");
    ASSERT_NE(relaunch, nullptr);
    EXPECT_EQ(m_view->width(), PanelView::kWidth);
    const QRect inView(relaunch->mapTo(m_view.get(), QPoint(0, 0)), relaunch->size());
    // The Relaunch button's right edge has to stay at least 16 px inside the fixed panel width.
    EXPECT_LE(inView.right(), PanelView::kWidth - 16) << inView.right();
    EXPECT_GT(relaunch->width(), 0);
}

TEST_F(PanelViewTest, EachShowingRefreshesTheSourceOnce) {
    open();
    // The first show from open() triggers exactly one refresh, and every later show adds one more.
    EXPECT_EQ(m_source.refreshCount(), 1);
    m_view->hide();
    m_view->show();
    EXPECT_EQ(m_source.refreshCount(), 2);
}

TEST_F(PanelViewTest, TheUpdateCardTakesThePlaceOfTheControlsOnlyWithoutASession) {
    using Screen = UpdateRules::Screen;
    const struct {
        Screen screen;
        bool session;
        bool card;
        QString status;
    } cases[] = {
        {Screen::updating, false, true, "Updating"},  {Screen::outdated, false, true, "Idle"},
        {Screen::afterSession, false, false, "Idle"}, {Screen::updating, true, false, "Awake"},
        {Screen::normal, false, false, "Idle"},
    };
    for (const auto& c : cases) {
        testkit::StagedUpdates updates(c.screen);
        m_source.setUpdates(&updates.coordinator());
        m_source.setSession(c.session ? std::optional(hourFrom(m_clock.now())) : std::nullopt);
        open();
        const QString name =
            QString("screen %1, session %2").arg(static_cast<int>(c.screen)).arg(c.session);
        EXPECT_EQ(picker().isVisibleTo(m_view.get()), !c.card) << name.toStdString();
        EXPECT_EQ(timer().isVisibleTo(m_view.get()), !c.card) << name.toStdString();
        // Settings stays visible in every case, whether or not the card is shown.
        EXPECT_EQ(button("Settings") != nullptr, true) << name.toStdString();
        EXPECT_EQ(button("Download Wyndlark") != nullptr, c.card && c.screen == Screen::outdated)
            << name.toStdString();
        const auto statusTexts = m_view->findChildren<QLabel*>();
        EXPECT_TRUE(std::ranges::any_of(statusTexts, [&](const QLabel* label) {
            return label->text() == c.status && label->isVisibleTo(m_view.get());
        })) << name.toStdString();
        // Only the outdated card has a download button. Clicking it must record the coordinator's
        // download URL as the last URL opened.
        if (QAbstractButton* download = button("Download Wyndlark")) {
            download->click();
            const auto opened = platform::OpenedURLs::all();
            ASSERT_TRUE(opened.has_value());
            EXPECT_EQ(opened->value(opened->size() - 1),
                      updates.coordinator().downloadURL().toString());
        }
        // The view and the source's pointer to the updates are dropped before this iteration's
        // StagedUpdates goes out of scope at the end of the loop body.
        m_view.reset();
        m_source.setUpdates(nullptr);
    }
}

} // namespace
} // namespace wyndlark::ui
