/*
 * Tests StatusItemController over a real SessionManager whose machine-facing parts come from a
 * SessionHarness. Every other collaborator is a lambda that records into a fixture field or
 * answers from one. Tests drive the controller through expand, handleKey, run, iconTapped,
 * collapse, retargetWidth and showMenu. They then read back the MenuBarModel it exposes, the
 * widths written, the browsers prompted for and the calls the status source saw. Time moves only
 * through h.clock.advance, so staging and folding are checked at exact instants, while session
 * work finishes under pumpUntil; closing the sleep guard's gate holds a start in flight so its
 * pending state can be read.
 */
#include "app/ui/statusitem/StatusItemController.h"
#include "app/session/SessionManager.h"
#include "app/shell/reminder/ReminderScheduler.h"

#include "support/SessionHarness.h"
#include "support/ui/RecordingStatusSource.h"

#include "platform/ApplicationEvents.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace wyndlark::ui {
namespace {

using runtime::Seconds;
using testkit::finish;
using testkit::pumpUntil;

// The controller over a real session manager whose machine is faked, on a manual clock.
class StatusItemControllerTest : public ::testing::Test {
protected:
    void SetUp() override { build(Config()); }

    void build(Config config, RuntimeState journal = {}) {
        // Drops the controller before the manager it was built over is replaced below, so when
        // build runs again mid-test the controller never outlives that manager.
        controller.reset();
        manager = std::make_unique<SessionManager>(h.paths, h.collaborators(), h.clock, h.options(),
                                                   std::move(journal), std::move(config));
        // Collaborators are given in order, the third left null; each lambda reads fixture fields
        // when it is called, so a test can change reduceMotion, relaunchAnswer or menuPoint after
        // build and the controller sees the new value.
        StatusItemController::Collaborators collaborators{
            *manager,
            h.clock,
            nullptr,
            [this] {
                // Counts every KeyCapture the controller asks for; each one handed back is a fresh
                // default capture.
                ++captures;
                return std::make_unique<KeyCapture>();
            },
            [this](double width) { applied.push_back(width); },
            [this] { return reduceMotion; },
            status,
            [this] { ++settingsShown; },
            [this](const QString& browser) {
                // Records which browser the relaunch prompt named and answers with relaunchAnswer,
                // so a test can decline on one trigger and accept on the next.
                asked.push_back(browser);
                return relaunchAnswer;
            },
            [this] { return menuPoint; },
        };
        controller = std::make_unique<StatusItemController>(std::move(collaborators));
    }

    MenuBarModel& model() { return controller->model(); }

    // Opens the boxes and lets them stage in.
    void open(EntryMode mode = EntryMode::start) {
        // A whole second lets the staging play out in full: the last box shows at 0.08 s and the
        // focus glow at 0.2 s (0.12 s with reduced motion), as the staging test checks.
        controller->expand(mode);
        h.clock.advance(Seconds(1));
    }

    // Sends one key per character: Tab and carriage return go as Qt key codes with no text, any
    // other character as key 0 carrying that character as text. For "1\t30\r" that is 1, Tab, 3,
    // 0, Return.
    bool type(const QString& keys) {
        bool consumed = true;
        for (const QChar c : keys) {
            const int key = c == u'\t' ? Qt::Key_Tab : c == u'\r' ? Qt::Key_Return : 0;
            // handleKey is called before the &&, so every key is still sent after one is refused;
            // the result is true only if all of them were consumed.
            consumed = controller->handleKey({key, key ? QString() : QString(c), {}}) && consumed;
        }
        return consumed;
    }

    testkit::SessionHarness h;
    std::unique_ptr<SessionManager> manager;
    std::unique_ptr<StatusItemController> controller;
    testkit::RecordingStatusSource status;
    // Read by the reduce-motion lambda on each call; the staging test flips it after build.
    bool reduceMotion = false;
    int settingsShown = 0;
    QStringList asked;
    bool relaunchAnswer = false;
    // When empty the controller gets no item point, the case in which the menu test expects the
    // popup at the pointer.
    std::optional<QPoint> menuPoint;
    int captures = 0;
    std::vector<double> applied;
};

TEST_F(StatusItemControllerTest, TypedDurationStartsASessionWithAProjectedCountdown) {
    // With the gate closed the start cannot finish, so the Starting phase and its projection stay
    // readable until the gate opens below.
    h.sleepGuard.gate.close();
    // A tap on the idle mark opens the boxes in start mode and bounces the icon once.
    controller->iconTapped();
    h.clock.advance(Seconds(1));
    EXPECT_EQ(model().iconBounce(), 1);
    EXPECT_EQ(model().phase(), MenuBarPhase(PhaseEntering{EntryMode::start}));
    EXPECT_TRUE(controller->capturing());

    // Hours 1, Tab to minutes, 30, then Return commits 1 h 30 min, 5400 s; the commit ends key
    // capture and moves the phase to Starting.
    EXPECT_TRUE(type("1\t30\r"));
    EXPECT_FALSE(controller->capturing());
    EXPECT_EQ(model().phase(), MenuBarPhase(PhaseStarting{}));
    EXPECT_EQ(model().pendingCountdown(), QString("1:30:00"));
    ASSERT_TRUE(model().pendingProjection());
    EXPECT_EQ(model().pendingProjection()->endsAt, h.clock.now() + Seconds(5400));
    // The projection ticks on whole seconds while the start is in flight.
    h.clock.advance(Seconds(1.5));
    // After 1.5 s, 5398.5 s remain and the text reads 1:29:59, not 1:29:58: the partial second
    // still counts.
    EXPECT_EQ(model().pendingCountdown(), QString("1:29:59"));
    // The fold the commit started lands 0.44 s after it began, well inside the 1.5 s.
    EXPECT_FALSE(model().slotsPresent()) << "the fold has landed";

    h.sleepGuard.gate.open();
    // Opening the gate lets the start finish; once Running, both pending values are cleared and
    // the session spans the 5400 s projected.
    ASSERT_TRUE(pumpUntil([&] { return model().phase() == MenuBarPhase(PhaseRunning{}); }));
    EXPECT_EQ(model().pendingCountdown(), std::nullopt);
    EXPECT_EQ(model().pendingProjection(), std::nullopt);
    ASSERT_TRUE(manager->session());
    EXPECT_EQ(manager->session()->endsAt - manager->session()->startedAt, Seconds(5400));
    EXPECT_TRUE(h.sleepGuard.sleepDisabled);
}

TEST_F(StatusItemControllerTest, AFailedStartReopensTheBoxesWithItsDigits) {
    // A sleep-guard failure makes the start fail after the commit.
    h.sleepGuard.sleepFailure = SleepGuardError{"pmset", 1, "denied"};
    open();
    // Commits 2 hours with days and minutes left empty.
    type("2\r");
    ASSERT_TRUE(pumpUntil([&] { return model().startError().has_value(); }));
    EXPECT_EQ(model().startError(), QStringLiteral("Couldn\u2019t start"));
    EXPECT_EQ(model().phase(), MenuBarPhase(PhaseEntering{EntryMode::start}));
    // The reopened boxes hold the committed digits so they can be corrected and sent again, fully
    // staged, focused and capturing.
    EXPECT_EQ(model().input(), (DurationInput{std::nullopt, 2, std::nullopt}));
    EXPECT_EQ(model().visiblePills(), 3);
    EXPECT_TRUE(model().focusVisible());
    EXPECT_TRUE(controller->capturing());
    // The fold of the failed commit must not land on top of the reopened boxes.
    h.clock.advance(Seconds(2));
    // Two seconds is well past the 0.44 s a plain fold needs to land, so any landing left over
    // from the failed commit would have run by now.
    EXPECT_TRUE(model().slotsPresent());
    EXPECT_EQ(model().phase(), MenuBarPhase(PhaseEntering{EntryMode::start}));
}

TEST_F(StatusItemControllerTest, ProjectionsFollowTheManagersBounds) {
    struct Case {
        const char* name;
        double maxDuration;
        double duration;
        double length;
        const char* countdown;
    };
    // Each case gives the length the projection takes for a requested duration. 30 s is raised to
    // a minute, three days is cut to the 86400 s maximum, and a maximum of 0 still yields the 60 s
    // floor. The last two cases mark the shape boundary: 3600 s reads 1:00:00 in hours shape while
    // 3599 s reads 59:59.
    const std::vector<Case> cases = {
        {"below a minute", 86400, 30, 60, "01:00"},
        {"capped by the maximum", 86400, 3 * 86400, 86400, "1d 0:00:00"},
        {"a maximum of 0 caps at a minute", 0, 7200, 60, "01:00"},
        {"an hour takes the hours shape", 86400 * 30, 3600, 3600, "1:00:00"},
        {"just below an hour", 86400 * 30, 3599, 3599, "59:59"},
    };
    for (const auto& c : cases) {
        Config config;
        config.maxDuration = c.maxDuration;
        // A fresh build per case, so the controller and manager use that case's maxDuration.
        build(config);
        h.sleepGuard.gate.close();
        // run skips typing and commits the duration directly in the given mode.
        controller->run(EntryMode::start, c.duration);
        ASSERT_TRUE(model().pendingProjection()) << c.name;
        EXPECT_EQ(model().pendingProjection()->endsAt, h.clock.now() + Seconds(c.length)) << c.name;
        EXPECT_EQ(model().pendingCountdown(), QString(c.countdown)) << c.name;
        h.sleepGuard.gate.open();
        // The countdown clearing means the start finished, so the session can be ended before the
        // next case rebuilds.
        ASSERT_TRUE(pumpUntil([&] { return !model().pendingCountdown(); })) << c.name;
        finish(manager->end(EndReason::user));
    }
}

TEST_F(StatusItemControllerTest, AnExtendProjectsFromTheLaterOfNowAndTheEnd) {
    // Started on the manager directly, not through the controller; the controller follows into
    // Running on its own.
    finish(manager->start(600));
    ASSERT_TRUE(pumpUntil([&] { return model().phase() == MenuBarPhase(PhaseRunning{}); }));
    h.sleepGuard.gate.close();
    // An extend keeps the phase Running and sets no projection, only a pending countdown text.
    controller->run(EntryMode::extend, 3600);
    EXPECT_EQ(model().phase(), MenuBarPhase(PhaseRunning{}));
    EXPECT_EQ(model().pendingProjection(), std::nullopt);
    // 600 s left plus an hour, in the shape of the whole session (70 min).
    EXPECT_EQ(model().pendingCountdown(), QString("1:10:00"));
    h.clock.advance(Seconds(2));
    EXPECT_EQ(model().pendingCountdown(), QString("1:10:00")) << "an extend's text does not tick";
    h.sleepGuard.gate.open();
    ASSERT_TRUE(pumpUntil([&] { return !model().pendingCountdown(); }));

    // A negative extend counts as none.
    h.sleepGuard.gate.close();
    // With -50 counted as 0, the text equals the time still left on the running session, computed
    // here from its end and the clock in the hours shape.
    controller->run(EntryMode::extend, -50);
    EXPECT_EQ(model().pendingCountdown(),
              SessionMath::formatCountdown(runtime::secondsSince1970(manager->session()->endsAt) -
                                               runtime::secondsSince1970(h.clock.now()),
                                           CountdownShape::hours));
    h.sleepGuard.gate.open();
}

TEST_F(StatusItemControllerTest, EmptyBoxesStartTheDefaultPresetOnlyInStartMode) {
    struct Case {
        const char* name;
        double defaultPreset;
        EntryMode mode;
        bool starts;
    };
    // Return on empty boxes starts the default preset only in start mode with a nonzero preset,
    // and 1800 s shows as 30:00. A preset of 0, or extend mode, rejects with one bounce instead.
    const std::vector<Case> cases = {
        {"no preset", 0, EntryMode::start, false},
        {"a preset", 1800, EntryMode::start, true},
        {"extend never does", 1800, EntryMode::extend, false},
    };
    for (const auto& c : cases) {
        Config config;
        config.defaultPreset = c.defaultPreset;
        build(config);
        h.sleepGuard.gate.close();
        open(c.mode);
        type("\r");
        EXPECT_EQ(model().rejectBounce(), c.starts ? 0 : 1) << c.name;
        EXPECT_EQ(model().pendingCountdown().has_value(), c.starts) << c.name;
        if (c.starts) {
            EXPECT_EQ(model().pendingCountdown(), QString("30:00")) << c.name;
        }
        h.sleepGuard.gate.open();
        // Not asserted: in the rejecting cases nothing is pending and the wait ends at once.
        pumpUntil([&] { return !model().pendingCountdown(); });
        // Only the preset case started a session, so only it needs ending before the next build.
        if (manager->isActive()) {
            finish(manager->end(EndReason::user));
        }
    }
    // A click on the mark with empty boxes closes them.
    open();
    // With the boxes open and empty, the tap closes them instead of opening; after 1 s the fold
    // has landed.
    controller->iconTapped();
    h.clock.advance(Seconds(1));
    EXPECT_EQ(model().phase(), MenuBarPhase(PhaseIdle{}));
    EXPECT_FALSE(model().slotsPresent());
}

TEST_F(StatusItemControllerTest, KeysTypeMoveAndPass) {
    const QString arabicThree = QStringLiteral("\u0663");
    const QString emoji = QStringLiteral("\U0001F600");
    struct Key {
        StripKey key;
        bool consumed;
    };
    struct Case {
        const char* name;
        std::vector<Key> keys;
        DurationInput input;
        DurationField focused;
        int rejects;
    };
    // Helpers for a key carrying only text and a key carrying only a code, each with optional
    // modifiers.
    const auto text = [](const QString& t, Qt::KeyboardModifiers m = {}) {
        return StripKey{0, t, m};
    };
    const auto key = [](int k, Qt::KeyboardModifiers m = {}) { return StripKey{k, {}, m}; };
    const std::optional<std::int64_t> none;
    // Focus starts in hours. Two digits fill hours and move focus on; d then 4 fills days with one
    // digit and moves to hours. In minutes a third digit is refused with a bounce yet consumed.
    // Letters pick a box in either case, other plain characters are swallowed. Keys with Control,
    // Alt or Meta pass, as do an Arabic-Indic digit, a symbol, an emoji and multi-character text.
    // From hours, two steps back or two Right presses wrap round. Delete on empty hours steps to
    // days, where Backspace stays.
    const std::vector<Case> cases = {
        {"a full hours box moves on",
         {{text("1"), true}, {text("2"), true}},
         {none, 12, none},
         DurationField::minutes,
         0},
        {"4 days fills the box at once",
         {{key(0), false}, {text("d"), true}, {text("4"), true}},
         {4, none, none},
         DurationField::hours,
         0},
        {"minutes never move on",
         {{text("m"), true}, {text("2"), true}, {text("3"), true}, {text("4"), true}},
         {none, none, 23},
         DurationField::minutes,
         1},
        {"letters focus in any case",
         {{text("H", Qt::ShiftModifier), true}},
         {},
         DurationField::hours,
         0},
        {"swallowed",
         {{text("x"), true}, {text("!"), true}, {text(" "), true}, {text("é"), true}},
         {},
         DurationField::hours,
         0},
        {"passed",
         {{text("q", Qt::ControlModifier), false},
          {text("1", Qt::AltModifier), false},
          {text("1", Qt::MetaModifier), false},
          {text(emoji), false},
          {text("+"), false},
          {text(arabicThree), false},
          {text("12"), false}},
         {},
         DurationField::hours,
         0},
        {"keypad digits type",
         {{text("1", Qt::KeypadModifier), true}},
         {none, 1, none},
         DurationField::hours,
         0},
        {"Shift-Tab and Backtab step back",
         {{key(Qt::Key_Tab, Qt::ShiftModifier), true}, {key(Qt::Key_Backtab), true}},
         {},
         DurationField::minutes,
         0},
        {"Right from minutes wraps to days",
         {{key(Qt::Key_Right), true}, {key(Qt::Key_Right), true}},
         {},
         DurationField::days,
         0},
        {"Delete on an empty box steps back but not from days",
         {{key(Qt::Key_Delete), true}, {key(Qt::Key_Backspace), true}},
         {},
         DurationField::days,
         0},
        {"Backspace erases",
         {{text("1"), true}, {key(Qt::Key_Backspace), true}},
         {},
         DurationField::hours,
         0},
    };
    // Each case starts from a fresh controller and freshly opened boxes.
    for (const auto& c : cases) {
        build(Config());
        open();
        for (const auto& k : c.keys) {
            EXPECT_EQ(controller->handleKey(k.key), k.consumed)
                << c.name << " " << k.key.text.toStdString() << " " << k.key.key;
        }
        EXPECT_EQ(model().input(), c.input) << c.name;
        EXPECT_EQ(model().focused(), c.focused) << c.name;
        EXPECT_EQ(model().rejectBounce(), c.rejects) << c.name;
    }
    // Escape closes the boxes; nothing was started.
    build(Config());
    open();
    // Escape is consumed and starts a fold; once it lands the boxes take no keys and no session
    // exists.
    EXPECT_TRUE(controller->handleKey({Qt::Key_Escape, {}, {}}));
    h.clock.advance(Seconds(1));
    EXPECT_EQ(model().phase(), MenuBarPhase(PhaseIdle{}));
    EXPECT_FALSE(controller->handleKey({0, "1", {}})) << "closed boxes take no keys";
    EXPECT_FALSE(manager->isActive());
}

TEST_F(StatusItemControllerTest, BoxesStageInOneByOneAndFoldBackOnTheClock) {
    struct Step {
        double at;
        int visible;
        bool glow;
    };
    struct Case {
        const char* name;
        bool reduce;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"plain",
         false,
         {{0, 1, false}, {0.04, 2, false}, {0.08, 3, false}, {0.19, 3, false}, {0.2, 3, true}}},
        {"reduced", true, {{0, 3, false}, {0.11, 3, false}, {0.12, 3, true}}},
    };
    for (const auto& c : cases) {
        build(Config());
        reduceMotion = c.reduce;
        const auto start = h.clock.monotonicNow();
        controller->expand(EntryMode::start);
        for (const auto& step : c.steps) {
            // Moves the clock to the start plus the step's offset and a nanosecond, so a step due
            // exactly at that offset has already fired.
            h.clock.advance(start + Seconds(step.at) + Seconds(1e-9) - h.clock.monotonicNow());
            EXPECT_EQ(model().visiblePills(), step.visible) << c.name << " " << step.at;
            EXPECT_EQ(model().focusVisible(), step.glow) << c.name << " " << step.at;
        }
        // The fold lands 0.36 s (0.24 s reduced) after its last step.
        controller->collapse();
        const auto folded = h.clock.monotonicNow();
        // The fold lands after the last staging offset plus its own delay: plain 0.08 + 0.36 =
        // 0.44 s after collapse, reduced 0 + 0.24 = 0.24 s. At 0.01 s short the slots are still
        // there with no pills showing; at 0.01 s past they are gone and the phase is Idle.
        const double last = c.reduce ? 0 : 0.08;
        const double landing = last + (c.reduce ? 0.24 : 0.36);
        h.clock.advance(folded + Seconds(landing - 0.01) - h.clock.monotonicNow());
        EXPECT_TRUE(model().slotsPresent()) << c.name;
        EXPECT_EQ(model().visiblePills(), 0) << c.name;
        h.clock.advance(Seconds(0.02));
        EXPECT_FALSE(model().slotsPresent()) << c.name;
        EXPECT_EQ(model().phase(), MenuBarPhase(PhaseIdle{})) << c.name;
    }

    // Opening during a fold cancels its landing.
    build(Config());
    reduceMotion = false;
    open();
    type("5");
    controller->collapse();
    h.clock.advance(Seconds(0.1));
    // A tap 0.1 s into the fold, before it lands, reopens in start mode; two seconds later the
    // landing has still not run, all three boxes show and nothing is collapsing.
    controller->iconTapped();
    h.clock.advance(Seconds(2));
    EXPECT_EQ(model().phase(), MenuBarPhase(PhaseEntering{EntryMode::start}));
    EXPECT_TRUE(model().slotsPresent());
    EXPECT_EQ(model().visiblePills(), 3);
    EXPECT_FALSE(model().pillsCollapsing());
}

TEST_F(StatusItemControllerTest, SessionChangesSwitchOpenBoxesAndLeaveAStartInFlight) {
    open(EntryMode::start);
    // Starting a session while start-mode boxes are open switches them to extend mode without
    // closing them; ending it switches them back.
    finish(manager->start(600));
    ASSERT_TRUE(pumpUntil(
        [&] { return model().phase() == MenuBarPhase(PhaseEntering{EntryMode::extend}); }));
    EXPECT_TRUE(model().slotsPresent());
    finish(manager->end(EndReason::user));
    ASSERT_TRUE(pumpUntil(
        [&] { return model().phase() == MenuBarPhase(PhaseEntering{EntryMode::start}); }));

    // phaseFor takes whether the manager is active and the current phase. Starting with no active
    // session gives nullopt, so a start in flight is left alone. Starting with an active session
    // gives Running, and Running with no session gives Idle.
    EXPECT_EQ(StatusItemController::phaseFor(false, PhaseStarting{}), std::nullopt);
    EXPECT_EQ(StatusItemController::phaseFor(true, PhaseStarting{}), MenuBarPhase(PhaseRunning{}));
    EXPECT_EQ(StatusItemController::phaseFor(false, PhaseRunning{}), MenuBarPhase(PhaseIdle{}));
}

TEST_F(StatusItemControllerTest, WidthsAreWholePointsWrittenOnChangeOnly) {
    // Widths are rounded up to whole points with a floor of 24, and only a change is written: 23.2
    // writes 24, 30.1 writes 31, a repeated 30.1 writes nothing, and 10 writes 24.
    const std::vector<std::pair<double, std::vector<double>>> rows = {
        {23.2, {24}}, {30.1, {24, 31}}, {30.1, {24, 31}}, {10, {24, 31, 24}}};
    for (const auto& [request, writes] : rows) {
        controller->retargetWidth(request);
        EXPECT_EQ(applied, writes) << request;
    }
    // In the notch the target and last width follow the request, 50, but nothing is written, so
    // the last length written stays 24.
    controller->setInNotch(true);
    controller->retargetWidth(50);
    EXPECT_EQ(controller->lastWidth(), 50);
    EXPECT_EQ(controller->widthTarget(), 50);
    EXPECT_EQ(applied.back(), 24) << "the island stands in: the item keeps its length";
}

// The menu the controller popped up, and its action with that title.
QMenu* openMenu() {
    // The popup the controller showed, found as Qt's active popup widget; null if none is open or
    // it is not a QMenu.
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Matches the exact text; on no match it records a non-fatal gtest failure and returns null so the
// caller's ASSERT stops the test.
QAction* actionNamed(QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    ADD_FAILURE() << "no item " << title.toStdString();
    return nullptr;
}

TEST_F(StatusItemControllerTest, EachRightClickRefreshesAndPopsAFreshMenuBelowTheItem) {
    menuPoint = QPoint(120, 34);
    controller->showMenu();
    // Each showMenu asks the status source for both refreshes, instant first, before the menu
    // shows.
    EXPECT_EQ(status.calls, (QStringList{"refreshInstant", "refreshOnDemand"}));
    QPointer<QMenu> first = openMenu();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pos(), QPoint(120, 34));
    // The first entry is a widget action whose label carries the status line.
    auto* line = qobject_cast<QWidgetAction*>(first->actions().front());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(line->defaultWidget())->text(), "Lid: open");

    // What changed since shows in the next opening, which is a menu of its own.
    status.values.setLidClosed(true);
    // The closed menu is deleted, which nulls the QPointer; the next showMenu builds a new one
    // that reads the changed lid state.
    first->close();
    ASSERT_TRUE(pumpUntil([&] { return first.isNull(); })) << "a closed menu goes";
    controller->showMenu();
    QPointer<QMenu> second = openMenu();
    ASSERT_NE(second, nullptr);
    line = qobject_cast<QWidgetAction*>(second->actions().front());
    EXPECT_EQ(qobject_cast<QLabel*>(line->defaultWidget())->text(), "Lid: closed");
    second->close();

    // While the island stands in for the item, or with no item on screen, at the pointer.
    QCursor::setPos(300, 200);
    // Both with the island in the notch and a point offered, and outside it with no point, the
    // menu pops at the cursor.
    for (const bool inNotch : {true, false}) {
        controller->setInNotch(inNotch);
        menuPoint = inNotch ? std::optional(QPoint(120, 34)) : std::nullopt;
        controller->showMenu();
        QPointer<QMenu> menu = openMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->pos(), QCursor::pos()) << inNotch;
        menu->close();
    }
}

// The refresh an opening asks for lands once the menu is open: the new Wi-Fi name, or the warning
// that stopped being true, reaches the open menu when its rows stay the same.
TEST_F(StatusItemControllerTest, TheOpenMenuShowsWhatItsRefreshBrings) {
    status.values.setWifiSSID(QStringLiteral("HomeWiFi"));
    controller->showMenu();
    QPointer<QMenu> menu = openMenu();
    ASSERT_NE(menu, nullptr);
    const auto firstLine = [&] {
        auto* line = qobject_cast<QWidgetAction*>(menu->actions().front());
        return line ? qobject_cast<QLabel*>(line->defaultWidget())->text() : QString();
    };
    // The lid and Wi-Fi parts are joined by a middle dot.
    EXPECT_EQ(firstLine(), "Lid: open \u00B7 Wi-Fi: HomeWiFi");

    status.values.setWifiSSID(QStringLiteral("MyPhone"));
    // A changed SSID reaches the label of the menu already open.
    EXPECT_TRUE(pumpUntil([&] { return firstLine() == "Lid: open \u00B7 Wi-Fi: MyPhone"; }));
    manager->recordFailure(QStringLiteral("could not restore sleep: pmset exited with status 1"));
    // A new failure warning would add a row; the count taken here must hold after the wait.
    const qsizetype rows = menu->actions().size();
    (void)pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    // The predicate above never holds, so that call was a plain 100 ms wait with its result
    // discarded.
    EXPECT_EQ(menu->actions().size(), rows) << "a warning more waits for the next opening";
    menu->close();
}

TEST_F(StatusItemControllerTest, TheMenusCommandsActOnThePayloadTheyCarry) {
    const ThrottledBrowser chrome{"com.google.Chrome", "Chrome"};
    const SavedAudioOutput speakers{"usb-1", QStringLiteral("Speakers"), 0.5f, false, {}};
    RuntimeState journal;
    journal.savedAudioOutputs = {speakers};
    build(Config(), journal);
    // The journal seeds one saved audio output and the source reports one throttled browser, so
    // the menu carries a relaunch command named by the browser's display name.
    status.values.setThrottledBrowsers({chrome});
    int quits = 0;
    // Counts quit requests routed through the shared application events.
    platform::ApplicationEvents::shared().setTerminationHandler([&] { ++quits; });

    controller->showMenu();
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    QAction* relaunch = actionNamed(*menu, "Relaunch Chrome unthrottled");
    ASSERT_NE(relaunch, nullptr);
    // The prompt runs an event loop of its own: it is asked once the command has returned, never
    // while the menu still delivers it.
    relaunch->trigger();
    EXPECT_TRUE(asked.isEmpty());
    // The prompt comes on a later turn of the event loop, named by the browser's display name.
    ASSERT_TRUE(pumpUntil([&] { return asked == QStringList{"Chrome"}; }));
    // relaunchAnswer is still false, so the declined prompt leads to no relaunch call.
    EXPECT_FALSE(status.calls.contains("relaunch com.google.Chrome")) << "declined";
    relaunchAnswer = true;
    relaunch->trigger();
    EXPECT_TRUE(pumpUntil([&] { return status.calls.contains("relaunch com.google.Chrome"); }));

    // Payloads of another kind do nothing.
    asked.clear();
    // A payload of the other type, or a plain integer, is ignored by both commands: no prompt is
    // shown and the saved output stays.
    controller->menuRelaunchBrowser(QVariant::fromValue(speakers));
    controller->menuRelaunchBrowser(QVariant(42));
    controller->menuStopWaitingForOutput(QVariant::fromValue(chrome));
    EXPECT_TRUE(asked.isEmpty());
    h.clock.advance(Seconds(1));
    EXPECT_EQ(manager->state().savedAudioOutputs.size(), 1u);

    // The device is gone: its saved volume is dropped.
    controller->menuStopWaitingForOutput(QVariant::fromValue(speakers));
    // The matching payload drops the saved output from the manager's state, which happens on the
    // event loop.
    ASSERT_TRUE(pumpUntil([&] { return manager->state().savedAudioOutputs.empty(); }));

    // Settings folds open boxes away first.
    menu->close();
    open();
    ASSERT_TRUE(controller->capturing());
    controller->showMenu();
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    // Settings calls the settings hook once and closes the open boxes, which ends key capture.
    actionNamed(*menu, QString::fromUtf8("Settings…"))->trigger();
    EXPECT_EQ(settingsShown, 1);
    EXPECT_FALSE(controller->capturing());
    // Quit goes through the shared termination handler set above.
    actionNamed(*menu, "Quit Wyndlark")->trigger();
    EXPECT_EQ(quits, 1);
    // Cleared so the shared handler no longer refers to the local counter once the test returns.
    platform::ApplicationEvents::shared().setTerminationHandler({});
    menu->close();
}

} // namespace
} // namespace wyndlark::ui
