/*
 * Checks how rectangles and points move between Qt's y-down desktop coordinates and AppKit's y-up
 * ones, how a single screen is measured, and how the Screens list responds when notches are
 * written. Measuring one screen yields its frame, safe-area top, notch side areas and visible
 * frame. ScreenSpace is built from the primary screen's Qt rectangle, and the measuring test
 * converts through it, so each expected AppKit rectangle is relative to the primary's bottom edge
 * and left side. The last test writes notches through platform::ScreenNotches, pumps the event
 * loop until Screens has measured again, and counts parametersChanged signals along the way.
 */
#include "app/ui/screens/Screens.h"
#include "app/ui/screens/Screen.h"
#include "app/ui/screens/ScreenSpace.h"
#include "platform/ScreenNotches.h"
#include "support/EventLoop.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

// One rectangle given both ways, in Qt and in AppKit coordinates, together with the primary screen
// both are relative to.
struct SpaceCase {
    const char* what;
    QRectF primary;
    QRectF qt;
    QRectF appKit;
};

// AppKit y is the primary's bottom minus the Qt rectangle's bottom, and x is shifted by the
// primary's left. For the screen to the right and higher, 900 - (-200 + 1080) = 20. For the
// primary at (100, 50) sized 1000 x 700, y is 750 - (50 + 700) = 0 and x is 100 - 100 = 0. Each
// case runs in both directions, so the two conversions must stay inverses.
TEST(ScreenSpaceTest, FlipsAboutThePrimaryScreensBottomEdgeBothWays) {
    const SpaceCase cases[] = {
        {"the primary's menu bar", {0, 0, 1440, 900}, {0, 0, 1440, 24}, {0, 876, 1440, 24}},
        {"the primary itself", {0, 0, 1440, 900}, {0, 0, 1440, 900}, {0, 0, 1440, 900}},
        {"a screen right of it and higher",
         {0, 0, 1440, 900},
         {1440, -200, 1920, 1080},
         {1440, 20, 1920, 1080}},
        {"a screen below it", {0, 0, 1440, 900}, {0, 900, 800, 600}, {0, -600, 800, 600}},
        {"a primary away from Qt's origin",
         {100, 50, 1000, 700},
         {100, 50, 1000, 700},
         {0, 0, 1000, 700}},
    };
    for (const auto& c : cases) {
        const ScreenSpace space(c.primary);
        EXPECT_EQ(space.fromQt(c.qt), c.appKit) << c.what;
        EXPECT_EQ(space.toQt(c.appKit), c.qt) << c.what;
        // A point has no height, so the Qt bottom-left corner is the point that lands on the
        // AppKit origin of the rectangle. For the menu bar, (0, 24) becomes (0, 900 - 24) = (0,
        // 876).
        EXPECT_EQ(space.fromQt(c.qt.bottomLeft()), c.appKit.topLeft()) << c.what;
        EXPECT_EQ(space.toQt(c.appKit.topLeft()), c.qt.bottomLeft()) << c.what;
    }
}

TEST(ScreenTest, MeasuresTheNotchAsTwoTopAreasAndKeepsTheMenuBarOutOfTheVisibleFrame) {
    // Every case shares a 1512 x 982 primary, so an AppKit y here is 982 minus a Qt bottom edge.
    const ScreenSpace space({0, 0, 1512, 982});
    struct Case {
        const char* what;
        QRectF geometry;
        QRectF available;
        std::optional<QSizeF> notch;
        double safeAreaTop;
        std::optional<QRectF> left;
        std::optional<QRectF> right;
        QRectF visible;
    };
    // A notch w wide and h tall leaves side areas (width - w) / 2 wide and h tall on the top edge:
    // (1512 - 200) / 2 = 656 at y 982 - 32 = 950, and zero wide once w exceeds the screen. The
    // visible frame loses the larger of 24 and h, so a 10-high notch still leaves 958. A 40
    // already reserved at the top covers the 24.
    const Case cases[] = {
        {"no notch: the status bar's thickness comes off the top",
         {0, 0, 1512, 982},
         {0, 0, 1512, 982},
         std::nullopt,
         0,
         std::nullopt,
         std::nullopt,
         {0, 0, 1512, 958}},
        {"a notch 200 x 32 in the middle of the top edge",
         {0, 0, 1512, 982},
         {0, 0, 1512, 982},
         QSizeF(200, 32),
         32,
         QRectF(0, 950, 656, 32),
         QRectF(856, 950, 656, 32),
         {0, 0, 1512, 950}},
        {"a notch lower than the menu bar keeps the menu bar's thickness",
         {0, 0, 1512, 982},
         {0, 0, 1512, 982},
         QSizeF(100, 10),
         10,
         QRectF(0, 972, 706, 10),
         QRectF(806, 972, 706, 10),
         {0, 0, 1512, 958}},
        {"a notch wider than the screen is cut to it",
         {0, 0, 1512, 982},
         {0, 0, 1512, 982},
         QSizeF(4000, 30),
         30,
         QRectF(0, 952, 0, 30),
         QRectF(1512, 952, 0, 30),
         {0, 0, 1512, 952}},
        {"a panel the desktop reserves at the top is not counted twice",
         {0, 0, 1512, 982},
         {0, 40, 1512, 942},
         std::nullopt,
         0,
         std::nullopt,
         std::nullopt,
         {0, 0, 1512, 942}},
        {"a second screen keeps its own top",
         {1512, -100, 1000, 800},
         {1512, -100, 1000, 760},
         QSizeF(100, 30),
         30,
         QRectF(1512, 1052, 450, 30),
         QRectF(2062, 1052, 450, 30),
         {1512, 322, 1000, 730}},
    };
    // For the second screen, the Qt top of -100 puts its AppKit top at 982 + 100 = 1082, so its
    // side areas sit at y 1052 and start at x 1512 and 1512 + 450 + 100 = 2062. Its available
    // bottom of 660 gives a visible y of 322 and a height of 760 - 30 = 730.
    for (const auto& c : cases) {
        const Screen screen = Screen::measure("s", c.geometry, c.available, space, c.notch);
        EXPECT_EQ(screen.frame, space.fromQt(c.geometry)) << c.what;
        EXPECT_EQ(screen.safeAreaTop, c.safeAreaTop) << c.what;
        EXPECT_EQ(screen.auxiliaryTopLeftArea, c.left) << c.what;
        EXPECT_EQ(screen.auxiliaryTopRightArea, c.right) << c.what;
        EXPECT_EQ(screen.visibleFrame, c.visible) << c.what;
    }
}

TEST(ScreensTest, ANotchWrittenForThePrimaryScreenIsAScreenParametersEvent) {
    // Notches are cleared before Screens is built, so its first measurement has no notch; the
    // safe-area top of 0 checked below relies on that.
    ASSERT_TRUE(platform::ScreenNotches::update({}, [](auto& n) { n.notches.clear(); }));
    Screens screens;
    ASSERT_FALSE(screens.screens().empty());
    const Screen first = screens.screens().front();
    EXPECT_EQ(first.name, QGuiApplication::primaryScreen()->name()) << "the primary comes first";
    // The primary's frame starts at the AppKit origin, as in the ScreenSpace case where a primary
    // converts to (0, 0).
    EXPECT_EQ(first.frame.topLeft(), QPointF(0, 0));
    EXPECT_EQ(first.safeAreaTop, 0) << "no notch by default";
    EXPECT_EQ(screens.named(first.name), first);
    EXPECT_EQ(screens.named("nowhere"), std::nullopt);

    int events = 0;
    QObject::connect(&screens, &Screens::parametersChanged, [&] { ++events; });
    ASSERT_TRUE(
        platform::ScreenNotches::update({}, [](auto& n) { n.notches[0] = QSizeF(200, 32); }));
    // The write reaches Screens through the event loop, so the test pumps until a remeasure shows
    // the notch. The key 0 lands on the primary, which comes first in the list.
    ASSERT_TRUE(testkit::pumpUntil([&] { return screens.screens().front().safeAreaTop == 32; }));
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(screens.screens().front().auxiliaryTopLeftArea.has_value());

    // A notch on a screen the machine does not have changes nothing that is measured.
    ASSERT_TRUE(
        platform::ScreenNotches::update({}, [](auto& n) { n.notches[7] = QSizeF(200, 32); }));
    // Both writes are pumped together, so a count that rises only to 2 means they produce one
    // signal between them, the one for the primary's notch going away.
    ASSERT_TRUE(platform::ScreenNotches::update({}, [](auto& n) { n.notches.clear(); }));
    ASSERT_TRUE(testkit::pumpUntil([&] { return screens.screens().front().safeAreaTop == 0; }));
    EXPECT_EQ(events, 2);
}

} // namespace
} // namespace wyndlark::ui
