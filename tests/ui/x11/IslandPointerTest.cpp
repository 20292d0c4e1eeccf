/*
 * Drives a real pointer through xdotool against the island's windows on an X server. The fixture
 * sets a 200 × 32 notch on the primary screen and builds Screens after it. It then builds an
 * IslandCoordinator on a fake bus that starts its own session at priority 1, and an IslandWindow
 * whose tap, secondary-click and pointer-change callbacks count into fields. `place()` must run
 * before any click: it puts the window on the first screen and waits until it is exposed.
 * `peerLeads()` then injects a priority-5 peer's activity, which turns this process into a
 * follower and brings up the bubble.
 */
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/island/IslandCoordinator.h"
#include "app/ui/islandwindow/IslandBubble.h"
#include "app/ui/islandwindow/IslandPanel.h"
#include "app/ui/islandwindow/IslandWindow.h"
#include "app/ui/screens/Screens.h"
#include "platform/ScreenNotches.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/ui/FakeIslandBus.h"
#include "support/ui/FakePanelSource.h"
#include "support/ui/Xdotool.h"

#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace wyndlark::ui {
namespace {

using runtime::Seconds;
using testkit::xdotool;

// Without --sync, which would wait for ever for a pointer that is already there; the server
// handles the move before the click all the same.
void clickAt(QPointF global, int button) {
    // xdotool takes whole pixels, so the point is rounded; button 1 is the left button and 3 the
    // right.
    xdotool({"mousemove", QString::number(qRound(global.x())), QString::number(qRound(global.y())),
             "click", QString::number(button)});
}

// A plain window under the menu bar that counts the presses it gets.
class Below final : public QWidget {
public:
    // A frameless top-level window, so the island and it can overlap at the very top of the
    // screen.
    Below()
        : QWidget(nullptr, Qt::FramelessWindowHint) {}
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class IslandPointerTest : public ::testing::Test {
protected:
    // Distinct pids, so the injected activity comes from another process than our own.
    static constexpr pid_t kMyPid = 5000;
    static constexpr pid_t kPeerPid = 5001;

    IslandPointerTest() {
        // A notch 200 x 32 in the middle of the primary screen's top edge.
        EXPECT_TRUE(platform::ScreenNotches::update({}, [](platform::ScreenNotches& n) {
            n.notches = {{0, QSizeF(200, 32)}};
        }));
        // Built after the notch is set, so its first screen reports the notch's 32 as its safe
        // top.
        screens = std::make_unique<Screens>();
        // Every pid counts as running, including the peer's 5001, which no real process holds.
        coordinator.setIsRunningForTesting([](pid_t) { return true; });
        // Our session: alive, priority 1, started now; the peer's priority 5 later outranks it.
        coordinator.update(true, 1, m_clock.now());
        window = std::make_unique<IslandWindow>(
            source, coordinator, m_clock, [] { return std::vector<ListedWindow>(); },
            [this] { ++taps; });
        m_environment.install(window->panel());
        window->setOnSecondaryClick([this] { ++secondaryClicks; });
        // Every report is kept in order; the hover test reads only the last.
        window->setOnPointerChange([this](bool inside) { pointer.push_back(inside); });
    }

    // Clears the notch so the next test starts from none.
    ~IslandPointerTest() override {
        EXPECT_TRUE(platform::ScreenNotches::update(
            {}, [](platform::ScreenNotches& n) { n.notches = {}; }));
    }

    void place() {
        ASSERT_FALSE(screens->screens().empty());
        ASSERT_EQ(screens->screens().front().safeAreaTop, 32) << "the simulated notch";
        window->place(screens->screens().front(), screens->space());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window->panel()));
    }

    // Another process of ours that leads the notch, its compact pill 46 points wide.
    void peerLeads() {
        // Same bundle as ours, priority 5 against our 1, and a pill 46 wide.
        IslandActivity peer{.bundle = "com.example.Island",
                            .pid = kPeerPid,
                            .priority = 5,
                            .startedAt = m_clock.now(),
                            .alive = true,
                            .presenting = false,
                            .trailing = 46.0};
        // Sent under our own uid from the peer's pid; `toJson` gives an optional, dereferenced
        // here.
        m_bus.inject({IslandCoordinator::activityName(), QString::fromUtf8(*peer.toJson()),
                      ::getuid(), kPeerPid});
    }

    // A point of the closed pill in Qt's global coordinates: in its left wing.
    [[nodiscard]] QPointF pill() const {
        const auto& notch = *window->geometry();
        // x is the centre minus half the width (100) minus 20, so 20 left of the notch; y is half
        // its height (16) from its top in the space's coordinates, which `toQt` converts.
        return screens->space().toQt(QPointF(notch.centerX - notch.size.width() / 2 - 20,
                                             notch.top - notch.size.height() / 2));
    }

    runtime::ManualClock m_clock;
    Animator m_animator{m_clock, Animator::Pace::instant};
    LookEnvironment m_environment{Look{Appearance::dark, false, false}, m_animator};
    std::unique_ptr<Screens> screens;
    testkit::FakeIslandBus m_bus;
    IslandCoordinator coordinator{"com.example.Island", kMyPid, &m_bus.connect(::getuid(), kMyPid),
                                  m_clock, ::getuid()};
    testkit::FakePanelSource source;
    std::unique_ptr<IslandWindow> window;
    int taps = 0;
    int secondaryClicks = 0;
    std::vector<bool> pointer;
};

TEST_F(IslandPointerTest, TheLeadersClosedPillTakesAClickAndARightClick) {
    place();
    // Only a compact leader shows the pill that the clicks aim at.
    ASSERT_TRUE(window->model().compact());
    clickAt(pill(), 1);
    EXPECT_TRUE(testkit::pumpUntil([&] { return taps == 1; }));
    clickAt(pill(), 3);
    EXPECT_TRUE(testkit::pumpUntil([&] { return secondaryClicks == 1; }));
    // A right click must reach the secondary handler alone.
    EXPECT_EQ(taps, 1) << "a right click is no tap";
}

TEST_F(IslandPointerTest, AFollowersClosedIslandLetsAClickThroughToTheWindowBelow) {
    Below below;
    // Covers the top 120 pixels across 1280, under where the island stands.
    below.setGeometry(0, 0, 1280, 120);
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));
    place();
    peerLeads();
    ASSERT_EQ(coordinator.role(), IslandRole::follower);
    ASSERT_TRUE(window->panel().ignoresMouse());
    // Raised above Below, so a click at the island must pass through it rather than miss it.
    window->panel().raise();
    const QPointF middle =
        screens->space().toQt(QPointF(window->geometry()->centerX, window->geometry()->top - 10));
    clickAt(middle, 1);
    EXPECT_TRUE(testkit::pumpUntil([&] { return below.presses == 1; }));
    EXPECT_EQ(taps, 0);
}

TEST_F(IslandPointerTest, HoveringTheShownBubbleReportsThePointerInside) {
    place();
    peerLeads();
    ASSERT_NE(window->bubble(), nullptr);
    IslandPanel& bubble = window->bubble()->panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bubble));
    const QPoint disc = bubble.geometry().center();
    // Unlike `clickAt`, `--sync` waits here until the pointer reaches the point.
    xdotool({"mousemove", "--sync", QString::number(disc.x()), QString::number(disc.y())});
    EXPECT_TRUE(testkit::pumpUntil([&] { return window->pointerOnBubble(); }));
    ASSERT_FALSE(pointer.empty());
    EXPECT_TRUE(pointer.back());
    // A point far from the bubble, so the pointer leaves it.
    xdotool({"mousemove", "--sync", "20", "600"});
    EXPECT_TRUE(testkit::pumpUntil([&] { return !window->pointerOnBubble(); }));
    EXPECT_FALSE(pointer.back());
}

} // namespace
} // namespace wyndlark::ui
