/*
 * Tests HoldToEndBar, a strip that runs its action once the primary button has been held on it for
 * a set time on a manual clock. Return, Space and the accessible press action run it at once. The
 * fixture puts the bar alone in a 300-wide window with zero margins and counts its actions. Time
 * only passes when the test advances the clock. The screenshot tests repeat the fixture for light
 * and dark appearances and compare sampled pixels between states.
 */
#include "app/ui/components/HoldToEndBar.h"
#include "app/ui/brand/LookEnvironment.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/ui/Screenshot.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace wyndlark::ui {
namespace {

using runtime::Seconds;

// A bar in a window of the panel's width, on a manual clock, its actions counted.
class HoldToEndBarTest : public ::testing::Test {
protected:
    // Members are built in declaration order: the clock, then the animator on it, then the
    // environment on the animator. The look is chosen from the dark flag.
    explicit HoldToEndBarTest(bool dark = false)
        : m_environment(Look{dark ? Appearance::dark : Appearance::light, false}, m_animator) {
        m_window.setLayout(new QVBoxLayout);
        m_window.layout()->setContentsMargins(0, 0, 0, 0);
        m_bar = new HoldToEndBar(m_clock, m_animator, false, [this] { ++m_actions; });
        m_window.layout()->addWidget(m_bar);
        // With zero margins the bar fills the window, so it is 300 wide and kHeight tall.
        m_window.resize(300, HoldToEndBar::kHeight);
        m_environment.install(m_window);
    }

    runtime::ManualClock m_clock;
    Animator m_animator{m_clock};
    LookEnvironment m_environment;
    QWidget m_window;
    HoldToEndBar* m_bar = nullptr;
    int m_actions = 0;
};

TEST_F(HoldToEndBarTest, APressHeldAnywhereEndsAfterTheHoldAndAnEarlyReleaseDoesNot) {
    m_window.show();
    EXPECT_EQ(m_bar->height(), HoldToEndBar::kHeight);
    EXPECT_EQ(m_bar->width(), 300);

    // Releasing after 0.3 s ends the hold early: no action runs and the progress falls back to 0.
    QTest::mousePress(m_bar, Qt::LeftButton, {}, QPoint(150, 22));
    m_clock.advance(Seconds(0.3));
    QTest::mouseRelease(m_bar, Qt::LeftButton, {}, QPoint(150, 22));
    m_clock.advance(Seconds(1));
    EXPECT_EQ(m_actions, 0);
    EXPECT_EQ(m_bar->model().progress(), 0);

    // Here the action runs when the total held time reaches 0.6 s, not at 0.59 s.
    QTest::mousePress(m_bar, Qt::LeftButton, {}, QPoint(10, 10));
    // Dragged far outside the bar: the widget still hears the moves, and they change nothing.
    QMouseEvent away(QEvent::MouseMove, QPointF(-400, 300), m_bar->mapToGlobal(QPointF(-400, 300)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_bar, &away);
    m_clock.advance(Seconds(0.59));
    EXPECT_EQ(m_actions, 0);
    m_clock.advance(Seconds(0.01));
    EXPECT_EQ(m_actions, 1);
    // Releasing after the action, even far outside the bar, does not run it again and leaves the
    // model no longer pressed.
    QTest::mouseRelease(m_bar, Qt::LeftButton, {}, QPoint(-400, 300));
    m_clock.advance(Seconds(1));
    EXPECT_EQ(m_actions, 1);
    EXPECT_FALSE(m_bar->model().pressed());

    // Only the primary button holds.
    QTest::mousePress(m_bar, Qt::RightButton, {}, QPoint(150, 22));
    m_clock.advance(Seconds(1));
    EXPECT_EQ(m_actions, 1);
}

// A key either acts immediately or not at all. None of them starts a hold, so no progress appears
// and no clock timer is pending.
TEST_F(HoldToEndBarTest, ReturnAndSpaceOnTheFocusedBarActAtOnce) {
    struct Case {
        const char* name;
        Qt::Key key;
        bool autoRepeat;
        int actions;
    };
    const std::vector<Case> cases = {
        {"Return", Qt::Key_Return, false, 1},
        {"Space", Qt::Key_Space, false, 1},
        {"a repeat of a held Space", Qt::Key_Space, true, 0},
        {"Escape", Qt::Key_Escape, false, 0},
        {"a letter", Qt::Key_E, false, 0},
    };
    m_window.show();
    QApplication::setActiveWindow(&m_window);
    m_bar->setFocus();
    // Focus arrives through the event loop after the window is activated, so the test pumps until
    // the bar has it.
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_bar->hasFocus(); }));
    for (const auto& c : cases) {
        m_actions = 0;
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, QString(), c.autoRepeat);
        QApplication::sendEvent(m_bar, &press);
        EXPECT_EQ(m_actions, c.actions) << c.name;
        // An auto-repeat of Space is accepted without acting. Escape and a letter are left
        // unaccepted, so they reach the bar's parents.
        EXPECT_EQ(press.isAccepted(), c.actions == 1 || c.autoRepeat) << c.name;
        EXPECT_EQ(m_bar->model().progress(), 0) << c.name;
        EXPECT_EQ(m_clock.pendingCount(), 0u) << c.name << ": no hold began";
    }
}

// Assistive technologies see a single button with no children. Its one press action runs the
// action immediately, with no hold and no pending timer.
TEST_F(HoldToEndBarTest, AssistiveTechnologiesSeeOneButtonThatActsAtOnce) {
    m_window.show();
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(m_bar);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::Button);
    EXPECT_EQ(bar->text(QAccessible::Name), "End session");
    EXPECT_EQ(bar->text(QAccessible::Description), "Press and hold, or activate to end");
    EXPECT_EQ(bar->childCount(), 0);
    ASSERT_NE(bar->actionInterface(), nullptr);
    EXPECT_EQ(bar->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});
    bar->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(m_actions, 1);
    EXPECT_EQ(m_bar->model().progress(), 0) << "no hold was needed";
    EXPECT_EQ(m_clock.pendingCount(), 0u);
}

class HoldToEndBarScreenshotTest : public HoldToEndBarTest,
                                   public ::testing::WithParamInterface<bool> {
protected:
    // The test parameter picks the dark or light appearance for the base fixture.
    HoldToEndBarScreenshotTest()
        : HoldToEndBarTest(GetParam()) {}
};

TEST_P(HoldToEndBarScreenshotTest, EmptyHalfHeldAndFocused) {
    const bool dark = GetParam();
    const QString suffix = dark ? "-dark" : "-light";
    const auto shoot = [&](const QString& state) {
        return testkit::saveScreenshot(m_window, "strip", state + suffix,
                                       testkit::windowBackdrop(dark));
    };
    // 2 pixels per point; a spot on the bar's middle line away from the label.
    const auto at = [](const QImage& image, double x) {
        return image.pixelColor(QPointF(x * 2, HoldToEndBar::kHeight).toPoint());
    };

    const QImage empty = shoot("hold-bar-0");
    ASSERT_FALSE(empty.isNull());
    EXPECT_EQ(at(empty, 30), at(empty, 270)) << "nothing filled";

    // Drives the model directly. 0.3 s into a 0.6 s hold fills the leading half, so x = 30 differs
    // from the empty shot and x = 270 does not.
    m_bar->model().dragChanged();
    m_clock.advance(Seconds(0.3));
    const QImage half = shoot("hold-bar-50");
    ASSERT_FALSE(half.isNull());
    EXPECT_NE(at(half, 30), at(empty, 30)) << "the leading half filled";
    EXPECT_EQ(at(half, 270), at(empty, 270)) << "the trailing half not";
    // Ending the drag and advancing a full second returns the bar to empty before the focus shot.
    m_bar->model().dragEnded();
    m_clock.advance(Seconds(1));

    m_window.show();
    QApplication::setActiveWindow(&m_window);
    m_bar->setFocus();
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_bar->hasFocus(); }));
    const QImage focused = shoot("hold-bar-focused");
    ASSERT_FALSE(focused.isNull());
    // x = 0.5 pt is the first pixel column, where the focus ring is drawn, while the middle of the
    // bar matches the empty shot.
    EXPECT_NE(at(focused, 0.5), at(empty, 0.5)) << "the focus ring runs along the edge";
    EXPECT_EQ(at(focused, 30), at(empty, 30));
}

// Names each instance "dark" or "light" after its parameter.
INSTANTIATE_TEST_SUITE_P(Appearances, HoldToEndBarScreenshotTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

} // namespace
} // namespace wyndlark::ui
