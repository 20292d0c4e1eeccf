/*
 * Tests the island's window layer: how IslandFrames turns a mode into a window size and position
 * under the notch, and how IslandWindow reacts to its IslandCoordinator role, to opening, closing
 * and peeking, and to haptics, clicks, follower bubbles and accessibility. A fixture wires this
 * process's coordinator to a fake bus, where peerAnnounces injects another process's activity. It
 * also builds the window with a menu-bar list and a tap counter. Everything runs on a manual
 * clock, so delayed effects such as shrinking the window or releasing a panel happen exactly when
 * a test advances by kSettle or kRowPeriod. Frames are read back in the screen space, whose y
 * grows upward.
 */
#include "app/ui/islandwindow/IslandWindow.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/island/IslandBubbleRoom.h"
#include "app/ui/island/IslandCoordinator.h"
#include "app/ui/islandview/IslandView.h"
#include "app/ui/islandwindow/IslandBubble.h"
#include "app/ui/islandwindow/IslandBubbleView.h"
#include "app/ui/islandwindow/IslandFrames.h"
#include "app/ui/islandwindow/IslandPanel.h"
#include "platform/HapticFeedback.h"
#include "platform/PlatformRoot.h"
#include "runtime/ManualClock.h"
#include "support/QtPrinters.h"
#include "support/ui/FakeIslandBus.h"
#include "support/ui/FakePanelSource.h"
#include "support/ui/Screenshot.h"

#include <QAccessible>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace wyndlark::ui {
namespace {

using Mode = IslandModel::Mode;
using runtime::Seconds;

TEST(IslandFramesTest, SizesAndPlacesTheWindowForEachMode) {
    const NotchGeometry notch{QSizeF(180, 32), 756, 982, 1512};
    const struct {
        const char* what;
        Mode mode;
        QSizeF notch;
        bool compact;
        QSizeF size;
    } cases[] = {
        {"closed", Mode::closed, {180, 32}, false, {192, 32}},
        {"closed compact", Mode::closed, {180, 32}, true, {284, 32}},
        {"closed without a notch: a sliver", Mode::closed, {0, 24}, true, {1, 24}},
        {"peek", Mode::peek, {180, 32}, false, {500, 206}},
        {"peek under a low notch", Mode::peek, {180, 18}, false, {500, 198}},
        {"panel", Mode::panel, {180, 32}, false, {484, 664}},
    };
    for (const auto& c : cases) {
        // Closed frames are the pill itself: 12 wider than the notch, 92 more when compact, and 1
        // point wide without a notch. Peek and panel windows are 96 wider than their islands in
        // the view test (404 → 500, 388 → 484). The panel is 32 + 560 + 72 = 664 high, and a notch
        // under 24 counts as 24 for the peek: 206 − 8 = 198.
        EXPECT_EQ(IslandFrames::size(c.mode, c.notch, c.compact, 560), c.size) << c.what;
    }
    // The frame is centred on the notch's x of 756 and hangs from the screen top at 982: x = 756 −
    // 96 = 660, y = 982 − 32 = 950.
    EXPECT_EQ(IslandFrames::place({192, 32}, notch), QRectF(660, 950, 192, 32));
    // Half a point rounds away from zero.
    EXPECT_EQ(IslandFrames::place({193, 32}, notch).x(), 660);
    EXPECT_EQ(IslandFrames::place({193, 32}, {QSizeF(0, 24), -100, 0, 0}).x(), -197);
    // grown keeps the larger of the two sizes in each dimension.
    EXPECT_EQ(IslandFrames::grown({484, 664}, {192, 700}), QSizeF(484, 700));
}

class IslandWindowTest : public ::testing::Test {
protected:
    static constexpr pid_t kMyPid = 4000;
    static constexpr pid_t kPeerPid = 4001;

    IslandWindowTest() {
        m_clock.setWallTime(runtime::wallTime(1'800'000'000));
        // Removing the haptics record means haptics() counts only what this test performs.
        QFile::remove(platform::root() + "/sim/haptics.jsonl");
        // Every pid is reported as running, so the coordinator treats each announcing process as
        // live.
        coordinator.setIsRunningForTesting([](pid_t) { return true; });
        coordinator.update(true, 1, m_clock.now());
        window = std::make_unique<IslandWindow>(
            source, coordinator, m_clock, [this] { return menuBar; }, [this] { ++taps; });
        m_environment.install(window->panel());
        window->setOnRoleChange([this] { ++roleChanges; });
        window->setOnSecondaryClick([this] { ++secondaryClicks; });
    }

    // A screen 1512 x 982 with a notch of `notch` in the middle of its top edge.
    static Screen screen(std::optional<QSizeF> notch = QSizeF(180, 32)) {
        return Screen::measure("built-in", kScreen, kScreen, space(), notch);
    }
    static ScreenSpace space() { return ScreenSpace(kScreen); }
    // Converts the panel's Qt geometry into the screen space, where y grows upward from the
    // bottom.
    QRectF frame() const { return space().fromQt(QRectF(window->panel().geometry())); }
    static std::size_t haptics() { return platform::HapticFeedback::performed().size(); }

    // Another process of ours that outranks this one and may present.
    void peerAnnounces(bool presenting, std::int64_t priority = 5,
                       std::optional<double> trailing = std::nullopt) {
        IslandActivity peer{.bundle = "com.example.Island",
                            .pid = kPeerPid,
                            .priority = priority,
                            .startedAt = m_clock.now(),
                            .alive = true,
                            .presenting = presenting,
                            .trailing = trailing};
        // The message carries this user's uid and the peer's pid, as if another process of the
        // same user sent it.
        m_bus.inject({IslandCoordinator::activityName(), QString::fromUtf8(*peer.toJson()),
                      ::getuid(), kPeerPid});
    }

    static constexpr QRectF kScreen{0, 0, 1512, 982};
    runtime::ManualClock m_clock;
    Animator m_animator{m_clock, Animator::Pace::instant};
    LookEnvironment m_environment{Look{Appearance::dark, false, false}, m_animator};
    testkit::FakeIslandBus m_bus;
    IslandCoordinator coordinator{"com.example.Island", kMyPid, &m_bus.connect(::getuid(), kMyPid),
                                  m_clock, ::getuid()};
    testkit::FakePanelSource source;
    std::unique_ptr<IslandWindow> window;
    int taps = 0;
    int roleChanges = 0;
    int secondaryClicks = 0;
    std::vector<ListedWindow> menuBar;
};

TEST_F(IslandWindowTest, TheLeaderHangsACompactPillUnderTheNotchAndTakesThePointer) {
    window->place(screen(), space());
    ASSERT_TRUE(window->geometry().has_value());
    // geometry() reports the notch itself, 180 x 32, while the window frame is the wider compact
    // pill.
    EXPECT_EQ(window->geometry()->size, QSizeF(180, 32));
    EXPECT_TRUE(window->model().compact()) << "the only live process leads";
    EXPECT_EQ(coordinator.mine().trailing, 46);
    // The compact pill is 284 wide, 92 more than the plain 192, and centred on 756, so its left
    // edge is 756 − 142.
    EXPECT_EQ(frame(), QRectF(756 - 142, 950, 284, 32));
    EXPECT_FALSE(window->panel().ignoresMouse());
    EXPECT_TRUE(window->panel().isVisible());

    // The same screen again changes nothing.
    roleChanges = 0;
    window->place(screen(), space());
    EXPECT_EQ(frame(), QRectF(756 - 142, 950, 284, 32));

    // An outranking peer leads: this pill narrows after its animation and lets clicks through.
    peerAnnounces(false);
    // A peer at priority 5 outranks this process, which becomes a follower at once: not compact,
    // no trailing room, and transparent to the mouse.
    EXPECT_EQ(coordinator.role(), IslandRole::follower);
    EXPECT_FALSE(window->model().compact());
    EXPECT_EQ(coordinator.mine().trailing, 0);
    EXPECT_TRUE(window->panel().ignoresMouse());
    EXPECT_GE(roleChanges, 1);
    // The frame keeps the compact width until kSettle passes, so the narrowing plays inside it.
    // After that it becomes the 192-wide pill at 756 − 96.
    EXPECT_EQ(frame().width(), 284);
    m_clock.advance(IslandWindow::kSettle);
    EXPECT_EQ(frame(), QRectF(756 - 96, 950, 192, 32));

    // A closed follower looks at its role again every 3 s.
    roleChanges = 0;
    // Nine seconds with a check every 3 s give exactly three role checks.
    m_clock.advance(Seconds(9));
    EXPECT_EQ(roleChanges, 3);
}

TEST_F(IslandWindowTest, WithoutANotchTheClosedIslandIsAMouseTransparentSliverThatStillOpens) {
    window->place(screen(std::nullopt), space());
    // Without a notch the closed window is a 1 x 24 sliver at the centre x of 756, hanging from
    // the top at 982.
    EXPECT_EQ(frame(), QRectF(756, 982 - 24, 1, 24));
    EXPECT_FALSE(window->model().compact());
    EXPECT_TRUE(window->panel().ignoresMouse()) << "even for the leader";
    window->peek();
    // The peek is 500 x 198 at 756 − 250 = 506 and takes the mouse while it is open.
    EXPECT_EQ(frame(), QRectF(506, 982 - 198, 500, 198));
    EXPECT_FALSE(window->panel().ignoresMouse());
    m_clock.advance(Seconds(1));
    testkit::saveScreenshot(window->panel(), "island", "peek-without-notch",
                            testkit::windowBackdrop(false));
    window->close();
    // After the settle the window returns to the sliver and lets clicks through again.
    m_clock.advance(IslandWindow::kSettle);
    EXPECT_EQ(frame(), QRectF(756, 982 - 24, 1, 24));
    EXPECT_TRUE(window->panel().ignoresMouse());
}

TEST_F(IslandWindowTest, OpenGrowsAtOnceAndTheClosedSizeAndPanelReleaseFollowLater) {
    window->place(screen(), space());
    auto* content = new QWidget;
    content->setFixedHeight(300);
    // The QPointer turns null once the hosted widget is deleted, which shows when the panel is
    // released.
    QPointer<QWidget> hosted(content);
    window->open(content);
    EXPECT_EQ(window->model().mode(), Mode::panel);
    EXPECT_TRUE(window->panel().acceptsKey());
    EXPECT_EQ(coordinator.mine().presenting, true);
    QCoreApplication::processEvents();
    // The processed layout events measure the content as 300 + 8 = 308, giving a frame 32 + 308 +
    // 72 high.
    m_clock.advance(IslandWindow::kSettle);
    EXPECT_EQ(window->model().panelHeight(), 308);
    EXPECT_EQ(frame().size(), QSizeF(484, 32 + 308 + 72));

    window->close();
    EXPECT_FALSE(window->panel().acceptsKey());
    EXPECT_EQ(coordinator.mine().presenting, false);
    // Just before kSettle the closed window still has the open frame and still holds the content.
    m_clock.advance(IslandWindow::kSettle - Seconds(0.01));
    EXPECT_EQ(frame().width(), 484) << "the closing animation plays in the open frame";
    EXPECT_TRUE(hosted);
    m_clock.advance(Seconds(0.01));
    // The release is a deferred delete, so deferred deletions are flushed before checking. The
    // frame drops to the compact leader's 284 x 32.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame().size(), QSizeF(284, 32));
    EXPECT_FALSE(hosted) << "released with the shrink";

    // Reopened before the release: the panel stays.
    auto* second = new QWidget;
    QPointer<QWidget> kept(second);
    window->open(second);
    // Reopening the same widget 0.3 s after closing must cancel its pending release, so it
    // survives the deferred deletions flushed afterwards.
    window->close();
    m_clock.advance(Seconds(0.3));
    window->open(second);
    m_clock.advance(Seconds(1));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(kept);
}

TEST_F(IslandWindowTest, APeekClosedAndReopenedWithinTheSettleNeverDropsToTheClosedSize) {
    window->place(screen(), space());
    window->peek();
    EXPECT_EQ(frame().size(), QSizeF(500, 206));
    window->close();
    m_clock.advance(Seconds(0.3));
    // Peeking again 0.3 s after the close keeps the peek frame, and it stays there both at once
    // and 2 s later.
    window->peek();
    m_clock.advance(Seconds(0.3));
    EXPECT_EQ(frame().size(), QSizeF(500, 206));
    m_clock.advance(Seconds(2));
    EXPECT_EQ(frame().size(), QSizeF(500, 206));
}

TEST_F(IslandWindowTest, APanelThatChangesHeightGrowsAtOnceAndShrinksAfterTheSettle) {
    window->place(screen(), space());
    window->panel().show();
    auto* content = new QWidget;
    content->setFixedHeight(300);
    window->open(content);
    QCoreApplication::processEvents();
    m_clock.advance(Seconds(1));
    // 32 + 308 + 72 = 412: the content's 300 plus the view's margin of 8.
    EXPECT_EQ(frame().height(), 32 + 308 + 72);

    content->setFixedHeight(400);
    QCoreApplication::processEvents();
    // Two rounds of event processing carry the new fixed height through to the window frame.
    QCoreApplication::processEvents();
    EXPECT_EQ(frame().height(), 32 + 408 + 72) << "grows at once";

    content->setFixedHeight(200);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // A shrink to 200 leaves the taller frame in place until kSettle passes, and then it drops to
    // 32 + 208 + 72.
    EXPECT_EQ(frame().height(), 32 + 408 + 72);
    m_clock.advance(IslandWindow::kSettle);
    EXPECT_EQ(frame().height(), 32 + 208 + 72) << "shrinks after the settle";
}

TEST_F(IslandWindowTest, APeerThatStartsPresentingMakesTheOpenIslandGiveWay) {
    window->place(screen(), space());
    window->peek();
    peerAnnounces(true, 1);
    EXPECT_EQ(window->model().mode(), Mode::closed) << "without onYield it closes itself";

    int yields = 0;
    window->setOnYield([&] { ++yields; });
    // The peer stops presenting so the next peek is allowed, then presents again. With onYield
    // set, the callback runs once and the island stays in peek mode.
    peerAnnounces(false, 1);
    window->peek();
    peerAnnounces(true, 1);
    EXPECT_EQ(yields, 1);
    EXPECT_EQ(window->model().mode(), Mode::peek) << "the owner decides how to close";
}

TEST_F(IslandWindowTest, OneHapticPerPeekFromClosedAndPerOpen) {
    window->place(screen(), space());
    window->peek();
    window->peek();
    EXPECT_EQ(haptics(), 1u) << "a second peek is felt no more";
    window->open(new QWidget);
    EXPECT_EQ(haptics(), 2u);
    window->peek();
    EXPECT_EQ(window->model().mode(), Mode::panel) << "no peek in panel mode";
    window->open(new QWidget);
    EXPECT_EQ(haptics(), 3u) << "every open is felt";
    window->close();
    // Closing and then peeking is a peek from closed again, so it is felt, making four in all.
    window->peek();
    EXPECT_EQ(haptics(), 4u);
    const auto lines = platform::HapticFeedback::performed();
    // Each performed haptic is recorded with its pattern and the wall time, here the fixture's
    // 1'800'000'000 s.
    EXPECT_EQ(lines.front().value("pattern").toString(), "levelChange");
    EXPECT_EQ(lines.front().value("time").toDouble(), 1'800'000'000.0);
}

TEST_F(IslandWindowTest, ASecondaryClickOpensTheMenuOutsidePanelModeAndReachesThePanelInIt) {
    window->place(screen(), space());
    window->panel().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window->panel()));
    // The island view under the pointer gets the clicks, as the window system would deliver them.
    QWidget& panel = window->panel();
    // The child at the top centre of the panel is the island view, which receives the clicks
    // directly.
    QWidget* view = panel.childAt(panel.width() / 2, 10);
    ASSERT_NE(view, nullptr);
    const QPoint pill = view->mapFrom(&panel, QPoint(panel.width() / 2, 10));
    // A right click and a Control-left click both count as secondary clicks and neither taps. A
    // plain left click taps.
    QTest::mouseClick(view, Qt::RightButton, {}, pill);
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, pill);
    EXPECT_EQ(secondaryClicks, 2);
    EXPECT_EQ(taps, 0);
    QTest::mouseClick(view, Qt::LeftButton, {}, pill);
    EXPECT_EQ(taps, 1);

    int panelPresses = 0;
    // Counts the presses that reach the panel content itself.
    class Recorder : public QWidget {
    public:
        explicit Recorder(int& presses)
            : m_presses(presses) {
            setFixedHeight(200);
        }

    protected:
        void mousePressEvent(QMouseEvent*) override { ++m_presses; }

    private:
        int& m_presses;
    };
    auto* content = new Recorder(panelPresses);
    window->open(content);
    QCoreApplication::processEvents();
    m_clock.advance(Seconds(1));
    // In panel mode a right click on the content reaches it as a press and does not become a
    // secondary click.
    QTest::mouseClick(content, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_EQ(secondaryClicks, 2);
    EXPECT_EQ(panelPresses, 1);
}

TEST_F(IslandWindowTest, AFollowersBubbleShowsAtItsSlotWhileThereIsRoomAndHidesInPlace) {
    // A notch 200 x 32 centred at x = 1000 beside a compact leader: slot 0 starts at 1158.
    const QRectF wide(0, 0, 2000, 1000);
    const ScreenSpace wideSpace(wide);
    const auto bubbleFrame = [&] {
        return wideSpace.fromQt(QRectF(window->bubble()->panel().geometry()));
    };
    int pointerReports = 0;
    std::optional<bool> lastPointer;
    window->setOnPointerChange([&](bool inside) {
        ++pointerReports;
        lastPointer = inside;
    });
    // A menu-bar item from 1240 to 1300 still leaves room beside the leader's pill for slot 0.
    menuBar = {ListedWindow{25, QRectF(1240, 0, 60, 32)}};
    window->place(Screen::measure("wide", wide, wide, wideSpace, QSizeF(200, 32)), wideSpace);
    EXPECT_EQ(window->bubble(), nullptr) << "a leader has no bubble";

    // A peer at priority 5 with 46 of trailing room outranks this process, which becomes a
    // follower and gets bubble slot 0.
    peerAnnounces(false, 5, 46);
    ASSERT_EQ(coordinator.bubbleSlot(), 0);
    ASSERT_NE(window->bubble(), nullptr);
    IslandBubble& bubble = *window->bubble();
    // The bubble's 46-point square sits at (1148, 961) in the y-up space and draws a disc 26
    // across.
    EXPECT_EQ(bubbleFrame(), QRectF(1148, 961, 46, 46));
    EXPECT_TRUE(bubble.view().shown());
    EXPECT_EQ(bubble.view().diameter(), 26);
    EXPECT_FALSE(bubble.panel().ignoresMouse());

    // Hovering the disc, then leaving it while the island is not under the pointer.
    bubble.panel().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bubble.panel()));
    // (23, 23) is the centre of the 46-point square and inside the disc. (1, 1) is its corner,
    // outside the 26-wide disc, so the pointer counts as having left.
    QTest::mouseMove(&bubble.view(), QPoint(23, 23));
    EXPECT_TRUE(window->pointerOnBubble());
    EXPECT_EQ(lastPointer, true);
    QTest::mouseMove(&bubble.view(), QPoint(1, 1));
    EXPECT_FALSE(window->pointerOnBubble());
    EXPECT_EQ(lastPointer, false);
    // The pointer callback fired exactly twice, once on entering and once on leaving.
    EXPECT_EQ(pointerReports, 2);

    // Its own island opens: the bubble fades where it stood and lets clicks through.
    window->peek();
    EXPECT_FALSE(bubble.view().shown());
    EXPECT_TRUE(bubble.panel().ignoresMouse());
    EXPECT_EQ(bubbleFrame(), QRectF(1148, 961, 46, 46));
    window->close();
    EXPECT_TRUE(bubble.view().shown());

    // An item moves in beside the leader's pill: no room left, found by the row timer.
    menuBar = {ListedWindow{25, QRectF(1170, 0, 60, 32)}};
    // The item now starts at 1170, inside the space the bubble needs. The window only notices when
    // kRowPeriod elapses.
    m_clock.advance(IslandWindow::kRowPeriod);
    EXPECT_FALSE(bubble.view().shown());
    EXPECT_TRUE(bubble.panel().ignoresMouse());
    EXPECT_EQ(bubbleFrame(), QRectF(1148, 961, 46, 46)) << "at slot 0 without a slot";
    EXPECT_EQ(window->bubble(), &bubble) << "never made again";
}

TEST_F(IslandWindowTest, AssistiveTechnologiesPressTheIslandOutsidePanelModeAndTheBubble) {
    // An element counts as pressable when it is a button whose only action is press.
    const auto pressable = [](QAccessibleInterface& element) {
        return element.role() == QAccessible::Button &&
               element.actionInterface()->actionNames() ==
                   QStringList{QAccessibleActionInterface::pressAction()};
    };
    source.setCountdownText("1:05:00");
    window->place(screen(), space());
    ASSERT_TRUE(window->model().compact());
    auto* view = window->panel().findChild<IslandView*>();
    ASSERT_NE(view, nullptr);
    QAccessibleInterface* island = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(island, nullptr);
    // With a countdown set and this process leading in compact form, the view is a button named
    // for the application.
    EXPECT_EQ(island->text(QAccessible::Name), "Wyndlark");
    EXPECT_TRUE(pressable(*island));
    island->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(taps, 1);

    // The compact activity inside it speaks the countdown as the source gives it.
    const auto compactLabel = [&]() -> QString {
        // The first visible static-text child is the compact activity's label. An empty string
        // means no such label is visible.
        for (int i = 0; i < island->childCount(); ++i) {
            QAccessibleInterface* child = island->child(i);
            if (child->role() == QAccessible::StaticText && !child->state().invisible) {
                return child->text(QAccessible::Name);
            }
        }
        return {};
    };
    EXPECT_EQ(compactLabel(), "Wyndlark: awake, 1:05:00 left");
    // A new countdown changes the spoken label at once, with no clock advance.
    source.setCountdownText("1:04:59");
    EXPECT_EQ(compactLabel(), "Wyndlark: awake, 1:04:59 left");

    // In panel mode the island only holds the panel: no button, and a press does nothing.
    window->open(new QWidget);
    EXPECT_FALSE(pressable(*island));
    island->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(taps, 1);
    // In panel mode no visible compact label is left.
    EXPECT_EQ(compactLabel(), "");
    window->close();

    // A follower's bubble is a button named for the application, pressed as a click.
    peerAnnounces(false, 5, 46);
    ASSERT_NE(window->bubble(), nullptr);
    QAccessibleInterface* bubble = QAccessible::queryAccessibleInterface(&window->bubble()->view());
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->text(QAccessible::Name), "Wyndlark");
    EXPECT_TRUE(pressable(*bubble));
    // Pressing the bubble counts as a tap, the second in this test.
    bubble->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(taps, 2);
}

TEST(IslandBubbleViewTest, BubblesInTheirSlotsBesideACompactLeaderRenderForAPersonToLookAt) {
    // Builds its own clock, look and bar instead of using the window fixture.
    runtime::ManualClock clock;
    Animator animator(clock, Animator::Pace::instant);
    LookEnvironment environment(Look{Appearance::dark, false, false}, animator);
    // The menu bar around a notch 200 x 32 centred at 1000, from x = 700.
    QWidget bar;
    bar.resize(700, 32);
    environment.install(bar);
    IslandModel model;
    model.setNotch(QSizeF(200, 32));
    model.setCompact(true);
    testkit::FakePanelSource source;
    // A session of 2 h 30 min from now gives the compact leader an activity to show.
    source.setSession(Session{clock.now(), clock.now() + Seconds(2 * 3600 + 30 * 60), {}});
    auto* island = new IslandView(model, source, clock, &bar);
    // The island covers the bar's left 600 points, which is 700 to 1300 in global x.
    island->setGeometry(0, 0, 600, 32);
    const NotchGeometry notch{QSizeF(200, 32), 1000, 1000, 2000};
    // The room lays out slots beside the notch from kShoulder and 46. Each slot yields a square,
    // and all the discs share the room's diameter.
    const IslandBubbleRoom room(notch, IslandBubbleRoom::kShoulder, 46);
    for (int slot = 0; slot < 3; ++slot) {
        const QRect square = room.square(slot);
        auto* bubble = new IslandBubbleView(&bar);
        // From global (y up) to the bar's own coordinates, its left edge at 700 and top at 1000.
        bubble->setGeometry(square.x() - 700, 1000 - (square.y() + square.height()), square.width(),
                            square.height());
        bubble->setDiameter(room.diameter());
        bubble->setShown(true);
    }
    clock.advance(Seconds(1));
    const QImage image =
        testkit::saveScreenshot(bar, "island", "bubbles-beside-compact-leader", QColor(40, 40, 44));
    ASSERT_FALSE(image.isNull());
    // The third disc, 4 points in from its left edge at 1158 + 2 x 32, is black.
    const QColor disc = image.pixelColor((1158 + 64 + 4 - 700) * 2, 16 * 2);
    // A sum under 12 across the three channels means the pixel is close to black.
    EXPECT_LT(disc.red() + disc.green() + disc.blue(), 12);
}

} // namespace
} // namespace wyndlark::ui
