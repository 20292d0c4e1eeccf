/*
 * Exercises the island's layout sizes and the IslandView widget, which is driven by an
 * IslandModel, a fake panel source and a manual clock. A fixture builds a 500 x 420 window around
 * a view over a 200 x 32 notch and counts taps. Time moves only when a test advances the manual
 * clock, so each animation runs exactly as far as the test steps it. The tests cover the glow on a
 * mode change, shadow opacity through a closing spring, measuring a hosted panel, click and hover
 * tests against the outline, the peek orb's phase, which source changes repaint, and a set of
 * screenshots.
 */
#include "app/ui/islandview/IslandView.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/island/IslandModel.h"
#include "app/ui/islandview/IslandLayout.h"
#include "app/ui/orb/ZuvuOrb.h"
#include "runtime/ManualClock.h"
#include "support/QtPrinters.h"
#include "support/ui/FakePanelSource.h"
#include "support/ui/PaintCounter.h"
#include "support/ui/Screenshot.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

using Mode = IslandModel::Mode;
using runtime::Seconds;

TEST(IslandLayoutTest, SizesTheIslandForEachModeAndNotch) {
    const struct {
        const char* what;
        Mode mode;
        QSizeF notch;
        bool compact;
        bool smartLine;
        QSizeF size;
    } cases[] = {
        {"closed around a notch", Mode::closed, {200, 32}, false, false, {212, 32}},
        {"closed with the compact wings", Mode::closed, {200, 32}, true, false, {304, 32}},
        {"closed without a notch has no width", Mode::closed, {0, 24}, false, false, {0, 24}},
        {"even when compact", Mode::closed, {0, 24}, true, false, {0, 24}},
        {"peek", Mode::peek, {200, 32}, false, false, {404, 106}},
        {"peek with a smart line", Mode::peek, {200, 32}, false, true, {404, 134}},
        {"peek under a low notch keeps a 24 inset", Mode::peek, {200, 20}, false, false, {404, 98}},
        {"peek without a notch", Mode::peek, {0, 24}, false, true, {404, 126}},
        {"panel", Mode::panel, {200, 32}, false, false, {388, 32 + 508}},
    };
    // The peek cases fit the larger of the notch height and 24, plus 74, plus 28 more with a smart
    // line: 32 + 74 = 106, 24 + 74 = 98, 24 + 74 + 28 = 126. Compact wings add 92 to the 212 pill.
    // Without a notch the closed width stays 0.
    for (const auto& c : cases) {
        EXPECT_EQ(IslandLayout::size(c.mode, c.notch, c.compact, 508, c.smartLine), c.size)
            << c.what;
    }
}

// A stand-in for the application's panel: a column of labels of a known height.
QWidget* standInPanel(int lines) {
    // The labels are fixed at 20 high inside 12-point margins, so the panel's height depends only
    // on the line count and the layout's spacing.
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 12, 12, 12);
    for (int i = 0; i < lines; ++i) {
        auto* label = new QLabel(QStringLiteral("Panel line %1").arg(i + 1));
        label->setFixedHeight(20);
        label->setStyleSheet("color: rgb(245, 243, 238);");
        column->addWidget(label);
    }
    return panel;
}

class IslandViewTest : public ::testing::Test {
protected:
    IslandViewTest() {
        // A fixed wall time makes text derived from the clock, and so the screenshots, the same on
        // every run.
        m_clock.setWallTime(runtime::wallTime(1'800'000'000));
        model.setNotch(QSizeF(200, 32));
        m_environment.install(m_window);
        m_window.resize(500, 420);
        // The view is a child of the window, which deletes it, and it is resized to fill the whole
        // window.
        view = new IslandView(model, source, m_clock, &m_window);
        view->resize(m_window.size());
        view->setOnTap([this] { ++taps; });
    }

    // Two seconds on the manual clock let the mode animations come to rest, as the glow test
    // checks by seeing the surge back at 0.
    void settle() { m_clock.advance(Seconds(2)); }

    QImage screenshot(const QString& state) {
        settle();
        return testkit::saveScreenshot(m_window, "island", state, testkit::windowBackdrop(false));
    }

    void setSession(Seconds elapsed, Seconds left) {
        const auto now = m_clock.now();
        // The session began `elapsed` before and ends `left` after the manual clock's current
        // time.
        source.setSession(Session{now - elapsed, now + left, {}});
    }

    runtime::ManualClock m_clock;
    Animator m_animator{m_clock};
    LookEnvironment m_environment{Look{Appearance::dark, false, false}, m_animator};
    QWidget m_window;
    IslandModel model;
    testkit::FakePanelSource source;
    IslandView* view = nullptr;
    int taps = 0;
};

TEST_F(IslandViewTest, TheGlowPulsesOnEveryChangeOfModeButNotOnFirstShowOrUnderReduceMotion) {
    EXPECT_EQ(view->surge(), 0) << "first show";
    for (const Mode mode : {Mode::peek, Mode::panel, Mode::closed}) {
        model.setMode(mode);
        EXPECT_EQ(view->surge(), 1) << "at the change to " << static_cast<int>(mode);
        // At 0.3 s into the pulse the glow is partway down, strictly between 0 and 1.
        m_clock.advance(Seconds(0.3));
        EXPECT_GT(view->surge(), 0);
        EXPECT_LT(view->surge(), 1);
        settle();
        EXPECT_EQ(view->surge(), 0);
    }
    // With the look's second flag set, a change of mode leaves the glow at 0.
    m_environment.setLook(Look{Appearance::dark, true, false});
    model.setMode(Mode::peek);
    EXPECT_EQ(view->surge(), 0);
}

// The closing spring settles past a shadow of nothing before it rests there: every frame of the
// way is drawn with an opacity a colour can take (a warning of one out of range fails a view test).
TEST_F(IslandViewTest, EveryFrameOfClosingDrawsItsShadowInRange) {
    // The window is shown so that each grab() really paints a frame.
    m_window.show();
    model.setMode(Mode::peek);
    settle();
    model.setMode(Mode::closed);
    // Sixty frames of 25 ms cover 1.5 s of the closing spring, and each one is painted, so an
    // out-of-range shadow opacity at any step is drawn and reported.
    for (int frame = 0; frame < 60; ++frame) {
        m_clock.advance(Seconds(0.025));
        (void)m_window.grab();
    }
}

TEST_F(IslandViewTest, TheHostedPanelIsMeasuredWithItsMarginAndWrittenOnlyWhenItChanges) {
    m_window.show();
    int writes = 0;
    QObject::connect(&model, &IslandModel::panelHeightChanged, [&] { ++writes; });
    auto* panel = new QWidget;
    panel->setFixedHeight(500);
    view->setPanel(panel);
    model.setMode(Mode::panel);
    settle();
    // The panel's fixed 500 plus the view's margin of 8 gives 508, and the outline grows to 388
    // wide and 32 + 508 high.
    EXPECT_EQ(model.panelHeight(), 508);
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(view->outline().boundingRect().size(), QSizeF(388, 32 + 508));

    panel->setFixedHeight(300);
    // The new height reaches the model only once the posted layout events are delivered: 300 + 8 =
    // 308.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(model.panelHeight(), 308);
    // updateGeometry with an unchanged height repeats the same measurement, which must leave the
    // model untouched.
    panel->updateGeometry();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(writes, 2) << "the same height again writes nothing";
}

TEST_F(IslandViewTest, AClickTapsOutsidePanelModeAndTheOutlineDecidesWhatIsInside) {
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    // The pill sits at the centre of the 500-wide window, inside the 32-high notch band.
    const QPoint pill(250, 16);
    const QPoint margin(20, 16); // in the window, beside the pill
    for (const Mode mode : {Mode::closed, Mode::peek, Mode::panel}) {
        model.setMode(mode);
        settle();
        taps = 0;
        QTest::mouseClick(view, Qt::LeftButton, {}, pill);
        // A click on the island taps in closed and peek modes but not in panel mode.
        EXPECT_EQ(taps, mode == Mode::panel ? 0 : 1) << static_cast<int>(mode);
    }
    model.setMode(Mode::closed);
    settle();
    taps = 0;
    QTest::mouseClick(view, Qt::LeftButton, {}, margin);
    EXPECT_EQ(taps, 0) << "outside the outline";

    // Hover follows the outline too: pointerInside turns on over the pill and off in the margin
    // beside it.
    QTest::mouseMove(view, pill);
    EXPECT_TRUE(model.pointerInside());
    QTest::mouseMove(view, margin);
    EXPECT_FALSE(model.pointerInside());
}

TEST_F(IslandViewTest, ThePeeksOrbFollowsTheSourceAtOnce) {
    model.setMode(Mode::peek);
    settle();
    auto* orb = view->findChild<ZuvuOrb*>();
    ASSERT_NE(orb, nullptr);
    ASSERT_EQ(orb->phase(), OrbPhase::idle);
    // Each change reaches the orb before the clock moves: neither the outline nor the
    // once-a-second redraw has to come first. Starting and active both have no smart line, so
    // the outline does not move between them.
    const struct {
        const char* change;
        std::function<void()> apply;
        OrbPhase phase;
        const char* shot;
    } steps[] = {
        {"a start is asked for", [&] { source.setStarting(true); }, OrbPhase::loading, "starting"},
        {"the session runs",
         [&] {
             setSession(Seconds(0), Seconds(3600));
             source.setCountdownText(QStringLiteral("1:00:00"));
             source.setStarting(false);
         },
         OrbPhase::awake, "active"},
        {"it ended", [&] { source.setSession(std::nullopt); }, OrbPhase::idle, "ended"},
    };
    for (const auto& step : steps) {
        step.apply();
        EXPECT_EQ(orb->phase(), step.phase) << step.change;
        // As the card shows the change, the moment it comes.
        for (const bool dark : {false, true}) {
            // Each step is saved against both a light and a dark backdrop.
            testkit::saveScreenshot(
                m_window, "island",
                QStringLiteral("peek-orb-%1-%2")
                    .arg(QLatin1String(step.shot), QLatin1String(dark ? "dark" : "light")),
                testkit::windowBackdrop(dark));
        }
    }
}

using testkit::PaintCounter;

TEST_F(IslandViewTest, ASourceChangeRedrawsTheIslandOnlyWhileItShowsTheSource) {
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    setSession(Seconds(600), Seconds(3000));
    const struct {
        const char* island;
        Mode mode;
        bool compact;
        bool redraws;
    } cases[] = {
        {"closed pill", Mode::closed, false, false},
        {"compact activity", Mode::closed, true, true},
        {"peek", Mode::peek, false, true},
    };
    for (const auto& c : cases) {
        model.setMode(c.mode);
        model.setCompact(c.compact);
        settle();
        // Pending events are drained before counting, so paints caused by the mode change are not
        // charged to the source change.
        QCoreApplication::processEvents();
        // The counter watches the view's paints from here on and is removed at the end of each
        // case so the counts do not add up across cases.
        PaintCounter counter(*view);
        // The countdown's next second.
        source.setCountdownText(source.countdownText() + QStringLiteral("."));
        QCoreApplication::processEvents();
        // The plain closed pill shows nothing of the source, so it alone may skip the repaint.
        EXPECT_EQ(counter.paints > 0, c.redraws) << c.island;
        view->removeEventFilter(&counter);
    }
}

TEST_F(IslandViewTest, EachStateRendersForAPersonToLookAt) {
    m_window.resize(500, 220);
    view->resize(m_window.size());
    const QImage plain = screenshot("closed-plain");
    EXPECT_EQ(plain.pixelColor(500, 30), Qt::black) << "the pill under the notch";

    // "1h5" once the screenshot has let the island settle for 2 s.
    setSession(Seconds(600), Seconds(3902));
    model.setCompact(true);
    screenshot("closed-compact");

    model.setCompact(false);
    source.setSession(std::nullopt);
    model.setMode(Mode::peek);
    screenshot("peek-idle");

    source.setStarting(true);
    screenshot("peek-starting");

    source.setStarting(false);
    setSession(Seconds(1800), Seconds(1800));
    source.setCountdownText("30m");
    source.statusValues().setBatteryPercent(81);
    source.statusValues().setWifiSSID(QStringLiteral("Harbour"));
    source.setNotices({"Lid closed: Wyndlark keeps the Mac awake"});
    screenshot("peek-active-notice");

    source.setNotices({"A notice far too long for the card, which goes on and on about "
                       "everything that happened while the lid was closed"});
    screenshot("peek-long-notice");

    m_window.resize(500, 420);
    view->resize(m_window.size());
    view->setPanel(standInPanel(8));
    model.setMode(Mode::panel);
    screenshot("panel");
}

} // namespace
} // namespace wyndlark::ui
