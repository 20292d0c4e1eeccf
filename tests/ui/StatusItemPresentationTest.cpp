#include "app/session/SessionManager.h"
#include "app/shell/reminder/ReminderScheduler.h"
#include "app/shell/updates/UpdateCoordinator.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/island/IslandCoordinator.h"
#include "app/ui/islandview/IslandView.h"
#include "app/ui/islandwindow/IslandBubble.h"
#include "app/ui/islandwindow/IslandBubbleView.h"
#include "app/ui/islandwindow/IslandPanel.h"
#include "app/ui/islandwindow/IslandWindow.h"
#include "app/ui/panel/PanelView.h"
#include "app/ui/screens/StatusBar.h"
#include "app/ui/statusitem/StatusItemController.h"
#include "app/ui/statusitem/StatusItemPlacement.h"
#include "app/ui/statusitem/StatusItemWindow.h"
#include "app/ui/strip/StatusStripView.h"
#include "platform/ApplicationEvents.h"
#include "platform/OpenedURLs.h"
#include "platform/WorkspaceNotifications.h"
#include "support/FakeUpdater.h"
#include "support/SessionHarness.h"
#include "support/UpdateFakes.h"
#include "support/ui/FakeIslandBus.h"
#include "support/ui/FakePanelSource.h"
#include "support/ui/RecordingStatusSource.h"
#include "support/ui/Screenshot.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace wyndlark::ui {
namespace {

using Mode = IslandModel::Mode;
using runtime::Seconds;
using testkit::finish;
using testkit::pumpUntil;

// Stands in for the panel: as wide as the real one, and it keeps the keys that reach it.
class StandInPanel final : public QWidget {
public:
    // 344 wide, the width the click test expects of the panel; strong focus lets it take the
    // keyboard like the real panel.
    StandInPanel() {
        setFixedSize(344, 420);
        setFocusPolicy(Qt::StrongFocus);
    }
    std::vector<int> keys;

protected:
    // Records each key that arrives; a key eaten by an event filter on the way never reaches this
    // list.
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

// Sends a key press to `receiver` as the window system would; answers whether it arrived.
bool press(StandInPanel& receiver, int key) {
    // sendEvent runs application event filters before the widget, so a false answer means a
    // filter, such as the controller's Escape filter, swallowed the key.
    const std::size_t before = receiver.keys.size();
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&receiver, &event);
    return receiver.keys.size() > before;
}

// The controller with its island over a fake bus, a stand-in panel and a fake source, on a 1512 x
// 982 screen whose notch is 180 x 32, on a manual clock.
class StatusItemPresentationTest : public ::testing::Test {
protected:
    // kMyPid is this process to the coordinator and kPeerPid the announcing peer.
    static constexpr pid_t kMyPid = 4100;
    static constexpr pid_t kPeerPid = 4101;
    static constexpr QRectF kScreen{0, 0, 1512, 982};

    StatusItemPresentationTest() { build(); }

    // Tears down the controller before the coordinator it reaches through parts, then rebuilds
    // bus, coordinator, manager and controller, so a test can change notch or menuBar and rebuild.
    void build() {
        controller.reset();
        coordinator.reset();
        bus = std::make_unique<testkit::FakeIslandBus>();
        coordinator = std::make_unique<IslandCoordinator>(
            "com.example.Island", kMyPid, &bus->connect(::getuid(), kMyPid), h.clock, ::getuid());
        // Every pid counts as running, so the peer's announcement is not dropped for its made-up
        // pid.
        coordinator->setIsRunningForTesting([](pid_t) { return true; });
        manager = std::make_unique<SessionManager>(h.paths, h.collaborators(), h.clock, h.options(),
                                                   RuntimeState{}, Config());
        // Only the first seven collaborators are given; the remaining ones are left to their
        // defaults.
        StatusItemController::Collaborators collaborators{
            *manager,
            h.clock,
            nullptr,
            [] { return std::make_unique<KeyCapture>(); },
            [this](double width) { applied.push_back(width); },
            [] { return false; },
            status,
        };
        controller = std::make_unique<StatusItemController>(std::move(collaborators));
        // The setup hooks answer from needsSetup and count setupsOpened.
        controller->setIslandParts(parts());
        controller->setNeedsSetup([this] { return needsSetup; });
        controller->setOpenSetup([this] { ++setupsOpened; });
    }

    IslandParts parts() {
        IslandParts parts;
        parts.coordinator = [this]() -> IslandCoordinator& { return *coordinator; };
        // Each panel source made is kept in source, so a test reads the newest one's refresh
        // count.
        parts.makeSource = [this] {
            auto made = std::make_unique<testkit::FakePanelSource>();
            source = made.get();
            return made;
        };
        parts.makePanel = [this](PanelSource&, PanelActions made) {
            actions = std::move(made);
            auto* widget = new StandInPanel;
            panels.push_back(widget);
            return widget;
        };
        parts.makeWorkspace = [this] {
            auto made = std::make_unique<platform::WorkspaceNotifications>(h.home.path());
            workspace = made.get();
            return made;
        };
        // screen() is rebuilt from notch on each call, and windowList returns menuBar as it
        // stands, so a change to either is seen at the controller's next look.
        parts.screens = [this] { return std::vector<Screen>{screen()}; };
        parts.space = [] { return ScreenSpace(kScreen); };
        parts.itemScreen = [this] { return std::optional<Screen>(screen()); };
        parts.windowList = [this] { return menuBar; };
        // Records the last visibility asked for; nullopt means the item was never shown or hidden.
        parts.showItem = [this](bool shown) { itemShown = shown; };
        return parts;
    }

    [[nodiscard]] Screen screen() const {
        // The frame and visible frame are both kScreen, with the fixture's notch, which may be
        // empty.
        return Screen::measure("built-in", kScreen, kScreen, ScreenSpace(kScreen), notch);
    }

    // Sets `usesPanel` and waits for the island it makes.
    IslandWindow& island() {
        // The island is made on a later turn of the event loop, so this pumps until it exists.
        controller->setUsesPanel(true);
        EXPECT_TRUE(pumpUntil([&] { return controller->island() != nullptr; }));
        return *controller->island();
    }
    [[nodiscard]] Mode mode() const { return controller->island()->model().mode(); }
    bool waitForMode(Mode wanted) {
        return pumpUntil([&] { return mode() == wanted; });
    }

    // Another process of ours that outranks this one, its pill reaching 46 right of the notch.
    void peerAnnounces() {
        const IslandActivity peer{.bundle = "com.example.Island",
                                  .pid = kPeerPid,
                                  .priority = 5,
                                  .startedAt = h.clock.now(),
                                  .alive = true,
                                  .presenting = false,
                                  .trailing = 46};
        // Serialized as JSON and injected on the activity channel as if sent by kPeerPid under the
        // same user.
        bus->inject({IslandCoordinator::activityName(), QString::fromUtf8(*peer.toJson()),
                     ::getuid(), kPeerPid});
    }

    testkit::SessionHarness h;
    testkit::RecordingStatusSource status;
    Animator animator{h.clock, Animator::Pace::instant};
    LookEnvironment environment{Look{Appearance::light, false, false}, animator};
    std::unique_ptr<testkit::FakeIslandBus> bus;
    std::unique_ptr<IslandCoordinator> coordinator;
    std::unique_ptr<SessionManager> manager;
    std::unique_ptr<StatusItemController> controller;
    testkit::FakePanelSource* source = nullptr;
    platform::WorkspaceNotifications* workspace = nullptr;
    std::vector<QPointer<StandInPanel>> panels;
    PanelActions actions;
    // Read by screen() on each call; set before build to try a screen without a notch.
    std::optional<QSizeF> notch = QSizeF(180, 32);
    // Other windows in the menu bar as windowList reports them; the bubble-room tests place one
    // where the bubble would go.
    std::vector<ListedWindow> menuBar;
    std::vector<double> applied;
    std::optional<bool> itemShown;
    bool needsSetup = false;
    int setupsOpened = 0;
};

TEST_F(StatusItemPresentationTest, UsingThePanelMakesTheIslandSoonAndAClickTogglesThePanel) {
    controller->setUsesPanel(true);
    // setUsesPanel alone leaves no island yet; island() below waits for the loop to make it.
    EXPECT_EQ(controller->island(), nullptr) << "made once the event loop turns";
    IslandWindow& made = island();
    ASSERT_NE(source, nullptr);
    // Making the island reads the source once, and its geometry takes the notch's 180 × 32.
    EXPECT_EQ(source->refreshCount(), 1);
    ASSERT_TRUE(made.geometry());
    EXPECT_EQ(made.geometry()->size, QSizeF(180, 32));

    // With the island in place a tap opens the panel instead of the duration boxes and reads the
    // source a second time.
    controller->iconTapped();
    EXPECT_EQ(mode(), Mode::panel);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels.front()->width(), 344);
    EXPECT_EQ(source->refreshCount(), 2);
    EXPECT_EQ(controller->model().phase(), MenuBarPhase(PhaseIdle{})) << "no boxes";
    // The source is read again every 5 s while the panel is open, and no longer once it closed.
    h.clock.advance(Seconds(5));
    // Five seconds of clock fire the refresh once more; after the close, 20 s bring none.
    ASSERT_TRUE(pumpUntil([&] { return source->refreshCount() == 3; }));
    controller->iconTapped();
    EXPECT_EQ(mode(), Mode::closed);
    h.clock.advance(Seconds(20));
    QCoreApplication::processEvents();
    EXPECT_EQ(source->refreshCount(), 3);

    // A countdown click opens the panel too, and each opening builds a fresh panel.
    h.clock.advance(Seconds(1));
    controller->countdownTapped();
    EXPECT_EQ(mode(), Mode::panel);
    EXPECT_EQ(panels.size(), 2u);
}

TEST_F(StatusItemPresentationTest, AToggleWithinAQuarterSecondOfAnyCloseDoesNothing) {
    // Three ways to close: a toggle, Escape into the panel, and losing activation to another
    // application.
    const struct {
        const char* closer;
        std::function<void(StatusItemController&, StandInPanel&)> close;
    } closers[] = {
        {"a click", [](StatusItemController& c, StandInPanel&) { c.togglePanel(); }},
        {"Escape", [](StatusItemController&, StandInPanel& p) { press(p, Qt::Key_Escape); }},
        {"another application",
         [](StatusItemController& c, StandInPanel&) { c.applicationActiveChanged(false); }},
    };
    // 0.249 s after the close a toggle is ignored; at 0.25 s it opens again.
    const struct {
        double after;
        bool opens;
    } delays[] = {{0.249, false}, {0.25, true}};
    island();
    for (const auto& closer : closers) {
        for (const auto& delay : delays) {
            controller->togglePanel();
            ASSERT_EQ(mode(), Mode::panel) << closer.closer;
            closer.close(*controller, *panels.back());
            ASSERT_TRUE(waitForMode(Mode::closed)) << closer.closer;
            h.clock.advance(Seconds(delay.after));
            controller->togglePanel();
            EXPECT_EQ(mode(), delay.opens ? Mode::panel : Mode::closed)
                << closer.closer << " then " << delay.after << " s";
            // Closes a reopened panel and moves a second on, so each round starts closed and
            // outside the guard.
            if (mode() == Mode::panel) {
                controller->closePanel();
            }
            h.clock.advance(Seconds(1));
        }
    }
}

TEST_F(StatusItemPresentationTest, WithSetupIncompleteAClickOpensTheSetupAssistantAndNoPanel) {
    needsSetup = true;
    island();
    const int refreshes = source->refreshCount();
    // With setup incomplete the tap calls the setup hook once and builds no panel.
    controller->iconTapped();
    EXPECT_EQ(setupsOpened, 1);
    EXPECT_EQ(mode(), Mode::closed);
    EXPECT_TRUE(panels.empty());
    // No upkeep either: no refresh timer and no Escape filter.
    h.clock.advance(Seconds(10));
    QCoreApplication::processEvents();
    EXPECT_EQ(source->refreshCount(), refreshes);
    // No filter was installed, so Escape still reaches an unrelated widget.
    StandInPanel elsewhere;
    EXPECT_TRUE(press(elsewhere, Qt::Key_Escape));
}

TEST_F(StatusItemPresentationTest, EscapeIsSwallowedOnlyWhileThePanelIsOpenAndClosesIt) {
    island();
    controller->togglePanel();
    StandInPanel& panel = *panels.back();
    // A is delivered; Escape is swallowed while the panel is open.
    EXPECT_TRUE(press(panel, Qt::Key_A)) << "other keys reach the panel";
    EXPECT_FALSE(press(panel, Qt::Key_Escape));
    // The close runs after the key event returns, so the mode reads panel here and closed once the
    // loop turns.
    EXPECT_EQ(mode(), Mode::panel) << "closed once the key event is done";
    ASSERT_TRUE(waitForMode(Mode::closed));

    StandInPanel elsewhere;
    EXPECT_TRUE(press(elsewhere, Qt::Key_Escape)) << "with the panel closed Escape passes";
}

// A menu or a modal box over the open panel holds the keyboard: Escape closes it, the box as its
// Cancel, and only the next Escape closes the panel.
TEST_F(StatusItemPresentationTest, EscapeClosesAMenuOrABoxAboveThePanelBeforeThePanel) {
    const struct {
        const char* above;
        std::function<std::unique_ptr<QWidget>()> show;
        std::function<bool(QWidget&)> answered;
    } cases[] = {
        {"a menu",
         [] {
             // A popup near the top right, closed by its own Escape handling.
             auto menu = std::make_unique<QMenu>();
             menu->addAction(QStringLiteral("Quit"));
             menu->popup(QPoint(1200, 30));
             return menu;
         },
         [](QWidget& menu) { return !menu.isVisible(); }},
        {"a modal box",
         [] {
             // Application-modal, so Escape answers it with its reject-role button.
             auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, "Quit?", "Quit?");
             box->addButton(QStringLiteral("Quit"), QMessageBox::AcceptRole);
             box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
             box->setWindowModality(Qt::ApplicationModal);
             box->show();
             return box;
         },
         [](QWidget& shown) {
             auto& box = static_cast<QMessageBox&>(shown);
             return !box.isVisible() &&
                    box.buttonRole(box.clickedButton()) == QMessageBox::RejectRole;
         }},
    };
    island();
    for (const auto& c : cases) {
        controller->togglePanel();
        ASSERT_EQ(mode(), Mode::panel) << c.above;
        const std::unique_ptr<QWidget> above = c.show();
        ASSERT_TRUE(above->isVisible()) << c.above;
        // Sent straight to the widget above; application filters still see it first, so the
        // panel's handling must let it through.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(above.get(), &escape);
        EXPECT_TRUE(pumpUntil([&] { return c.answered(*above); })) << c.above;
        // One more turn of the loop, so a deferred close of the panel would have run before the
        // check.
        QCoreApplication::processEvents();
        EXPECT_EQ(mode(), Mode::panel) << c.above << " took the Escape";

        // The next Escape, with nothing above, is swallowed and closes the panel.
        EXPECT_FALSE(press(*panels.back(), Qt::Key_Escape)) << c.above;
        EXPECT_TRUE(waitForMode(Mode::closed)) << c.above;
        // Moves past the toggle guard before the next case.
        h.clock.advance(Seconds(1));
    }
}

TEST_F(StatusItemPresentationTest, OnlyLosingTheActivationClosesThePanel) {
    island();
    controller->togglePanel();
    // Our own activation, a click in one of our windows, keeps it open.
    controller->applicationActiveChanged(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(mode(), Mode::panel);
    // A loss already undone when it is handled, as Qt on X reports while the focus passes
    // between two windows of ours on a busy machine, keeps it open too.
    controller->applicationActiveChanged(false);
    // The false and the true both come before the loop turns.
    controller->applicationActiveChanged(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(mode(), Mode::panel);
    // Only a loss still standing when it is handled closes the panel.
    controller->applicationActiveChanged(false);
    EXPECT_TRUE(waitForMode(Mode::closed));
}

TEST_F(StatusItemPresentationTest, AStartTheUpdateCoordinatorTakesKeepsThePanelOpen) {
    testkit::FakeUpdater updater;
    platform::ApplicationEvents events(h.home.path());
    // Runs over a fake updater at version 1 with the test's policy and intent fakes.
    UpdateCoordinator updates(updater, std::make_unique<testkit::NoPolicy>(),
                              std::make_unique<testkit::NoIntents>(), "1", h.clock, events);
    controller->setUpdates(&updates);
    island();
    h.sleepGuard.gate.close();

    // Downloading version 2 leaves an update ready, so the coordinator takes the start that
    // follows.
    updater.download("2");
    controller->togglePanel();
    // The panel's start action for 1800 s: with the update in the way the panel stays open and the
    // boxes stay idle.
    actions.start(Seconds(1800));
    EXPECT_EQ(mode(), Mode::panel);
    EXPECT_EQ(controller->model().phase(), MenuBarPhase(PhaseIdle{}));

    // Without an update in the way the start goes ahead and the panel closes.
    controller->setUpdates(nullptr);
    // With no update coordinator the same start commits: the panel closes, the phase moves to
    // Starting, and once the gate opens the session begins.
    actions.start(Seconds(1800));
    EXPECT_EQ(mode(), Mode::closed);
    EXPECT_EQ(controller->model().phase(), MenuBarPhase(PhaseStarting{}));
    h.sleepGuard.gate.open();
    EXPECT_TRUE(pumpUntil([&] { return manager->isActive(); }));
}

TEST_F(StatusItemPresentationTest, ThePeekWaitsForTheRestingPointerAndEveryMoveRestartsIt) {
    island();
    // The peek needs the pointer resting over the item for 0.35 s: nothing at 0.349 s, the peek at
    // 0.35 s, and it goes when the pointer leaves.
    controller->setPointerOverItem(true);
    h.clock.advance(Seconds(0.349));
    EXPECT_EQ(mode(), Mode::closed);
    h.clock.advance(Seconds(0.001));
    EXPECT_EQ(mode(), Mode::peek);
    controller->setPointerOverItem(false);
    EXPECT_EQ(mode(), Mode::closed) << "the peek goes with the pointer";

    controller->setPointerOverItem(true);
    h.clock.advance(Seconds(0.2));
    // A move 0.2 s in restarts the wait, so the peek comes 0.35 s after the move, 0.55 s after
    // arrival.
    controller->pointerMoved();
    h.clock.advance(Seconds(0.349));
    EXPECT_EQ(mode(), Mode::closed) << "the move restarted the wait";
    h.clock.advance(Seconds(0.001));
    EXPECT_EQ(mode(), Mode::peek);
    controller->setPointerOverItem(false);

    // Never while a duration is typed, nor over an open panel.
    controller->expand(EntryMode::start);
    // Open duration boxes keep the peek away even after a full second.
    controller->setPointerOverItem(true);
    h.clock.advance(Seconds(1));
    EXPECT_EQ(mode(), Mode::closed);
    // Folds the boxes and moves the pointer off before opening the panel.
    controller->collapse();
    h.clock.advance(Seconds(1));
    controller->setPointerOverItem(false);
    controller->togglePanel();
    // Over an open panel the resting pointer leaves it a panel.
    controller->setPointerOverItem(true);
    h.clock.advance(Seconds(1));
    EXPECT_EQ(mode(), Mode::panel);
}

// Sends a pointer move to `widget` at `at`, in its own coordinates.
void movePointer(QWidget& widget, QPointF at) {
    // mapToGlobal supplies the screen position a real move carries alongside the widget position.
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
}

TEST_F(StatusItemPresentationTest, HoveringTheBubblePeeksUntilThePointerLeavesTheIsland) {
    IslandWindow& made = island();
    // The island's and the bubble's animations land at once.
    environment.install(made.panel());
    // A peer and a running session make the island show its bubble.
    peerAnnounces();
    finish(manager->start(3600));
    ASSERT_NE(made.bubble(), nullptr);
    IslandBubbleView& bubble = made.bubble()->view();
    environment.install(made.bubble()->panel());
    ASSERT_TRUE(bubble.shown());
    const QPointF disc = QRectF(bubble.rect()).center();

    // Moving onto the bubble's centre marks the pointer on it; 0.35 s of rest turns that into a
    // peek, which hides the bubble and clears the mark.
    movePointer(bubble, disc);
    ASSERT_TRUE(made.pointerOnBubble());
    h.clock.advance(Seconds(0.35));
    EXPECT_EQ(mode(), Mode::peek);
    QCoreApplication::processEvents();
    EXPECT_EQ(mode(), Mode::peek) << "the peek lasts while the pointer stays";
    EXPECT_FALSE(bubble.shown()) << "the bubble makes way for the peek";
    EXPECT_FALSE(made.pointerOnBubble());

    // The pointer goes over the peek and then away from it.
    auto* view = made.panel().findChild<IslandView*>();
    ASSERT_NE(view, nullptr);
    // Into the peek's outline, then a Leave event: the peek closes and the bubble shows again.
    movePointer(*view, view->outline().boundingRect().center());
    ASSERT_TRUE(made.model().pointerInside());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view, &leave);
    ASSERT_TRUE(waitForMode(Mode::closed));
    EXPECT_TRUE(bubble.shown());
    // Inside the disc, above the mark: opaque black once the bubble is back in full.
    const QColor shown = bubble.grab().toImage().pixelColor((disc - QPointF(0, 9)).toPoint());
    // Sampled 9 points above the bubble's centre.
    EXPECT_EQ(shown.alpha(), 255) << "the bubble shows again, whole";
    EXPECT_LT(shown.lightness(), 60);
    // Saves the bubble over a light and a dark backdrop for a person to inspect.
    for (const bool dark : {false, true}) {
        testkit::saveScreenshot(made.bubble()->panel(), "island",
                                dark ? "bubble-after-peek-dark" : "bubble-after-peek-light",
                                testkit::windowBackdrop(dark));
    }
}

TEST_F(StatusItemPresentationTest, TheItemStandsAsideOnlyWhileTheIslandOrItsBubbleStandsForIt) {
    // The bubble of slot 0 starts at 756 + 90 + 6 + 46 + 6 = 904: an item there leaves no room.
    const ListedWindow crowding{25, QRectF(910, 0, 40, 24)};
    // The crowding item sits at x 910, past the 904 the bubble needs. The island stands for the
    // item with a session and a notch; a follower does so only when nothing crowds the bubble's
    // place.
    const struct {
        const char* name;
        bool session;
        bool peer;
        std::vector<ListedWindow> menuBar;
        std::optional<QSizeF> notch;
        bool inNotch;
    } cases[] = {
        {"leader", true, false, {}, QSizeF(180, 32), true},
        {"follower with room", true, true, {}, QSizeF(180, 32), true},
        {"follower without room", true, true, {crowding}, QSizeF(180, 32), false},
        {"inactive", false, true, {}, QSizeF(180, 32), false},
        {"leader without a notch", true, false, {}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        notch = c.notch;
        menuBar = c.menuBar;
        // Reset so a case where the item is never hidden reads nullopt.
        itemShown.reset();
        build();
        island();
        if (c.peer) {
            peerAnnounces();
        }
        if (c.session) {
            finish(manager->start(3600));
        }
        EXPECT_EQ(controller->inNotch(), c.inNotch) << c.name;
        // Standing aside hides the item; otherwise showItem is never called.
        EXPECT_EQ(itemShown, c.inNotch ? std::optional(false) : std::nullopt) << c.name;
        if (manager->isActive()) {
            finish(manager->end(EndReason::user));
        }
    }
}

TEST_F(StatusItemPresentationTest, RoomForTheBubbleHidesTheItemAndLeavingShowsItAtItsLastWidth) {
    menuBar = {ListedWindow{25, QRectF(910, 0, 40, 24)}};
    build();
    island();
    peerAnnounces();
    finish(manager->start(3600));
    // 57.2 rounds up to 58 while the crowded follower keeps the item shown.
    controller->retargetWidth(57.2);
    ASSERT_FALSE(controller->inNotch());
    ASSERT_EQ(applied.back(), 58);

    // The crowding item goes: the follower finds room when it next looks.
    menuBar.clear();
    // The follower looks again each row period; with the crowding gone it stands in and hides the
    // item.
    h.clock.advance(IslandWindow::kRowPeriod);
    EXPECT_TRUE(controller->inNotch());
    EXPECT_EQ(itemShown, false);
    controller->retargetWidth(80);
    // Hidden, the item takes no new width: 80 becomes the target but nothing is written.
    EXPECT_EQ(applied.back(), 58) << "the hidden item keeps its length";

    finish(manager->end(EndReason::user));
    // Ending the session shows the item again and writes the width asked for while hidden, 80.
    EXPECT_FALSE(controller->inNotch());
    EXPECT_EQ(itemShown, true);
    EXPECT_EQ(applied.back(), 80);
}

TEST_F(StatusItemPresentationTest, ASimulatedSessionCountsWhenPresentEvenEmptyWithOneStartTime) {
    IslandWindow& made = island();
    EXPECT_FALSE(made.coordinator().mine().alive) << "no session, none simulated";

    // Set but empty for just this announcement; its presence alone makes the process announce an
    // alive activity at priority 1.
    qputenv("WYNDLARK_SIMULAR_SESION", "");
    controller->announceIsland();
    qunsetenv("WYNDLARK_SIMULAR_SESION");
    const IslandActivity first = made.coordinator().mine();
    EXPECT_TRUE(first.alive);
    EXPECT_EQ(first.priority, 1);

    // Another announcement, even by another controller, keeps the process's start time.
    h.clock.advance(Seconds(90));
    // 90 s later a new controller, with the variable set to "0", still announces alive and keeps
    // the first start time rather than the clock's new one.
    build();
    qputenv("WYNDLARK_SIMULAR_SESION", "0");
    IslandWindow& again = island();
    qunsetenv("WYNDLARK_SIMULAR_SESION");
    EXPECT_TRUE(again.coordinator().mine().alive);
    EXPECT_EQ(again.coordinator().mine().startedAt, first.startedAt);
}

TEST_F(StatusItemPresentationTest, AnotherApplicationsEndDropsItsIslandAtOnce) {
    island();
    peerAnnounces();
    // The peer's announcement reached the coordinator.
    ASSERT_EQ(coordinator->others().size(), 1);
    ASSERT_NE(workspace, nullptr);
    platform::RunningApplication ended;
    ended.pid = kPeerPid;
    // A workspace termination for the peer's pid drops it at once, with no clock advance.
    emit workspace->didTerminate(ended);
    EXPECT_TRUE(coordinator->others().isEmpty());
}

TEST_F(StatusItemPresentationTest, AllowingLocationAsksUnlessItWasDeniedThenOpensItsSettings) {
    const struct {
        const char* name;
        platform::LocationAuthorization status;
        int requests;
        bool opensSettings;
    } cases[] = {
        {"not decided", platform::LocationAuthorization::notDetermined, 1, false},
        {"denied", platform::LocationAuthorization::denied, 0, true},
    };
    island();
    for (const auto& c : cases) {
        int requests = 0;
        // The fake source reports the authorization and counts permission requests.
        source->setLocation(c.status, [&requests] { ++requests; });
        // URLs opened so far; the difference after the action counts what it opened.
        const auto before = platform::OpenedURLs::all();
        ASSERT_TRUE(before.has_value());
        controller->togglePanel();
        // Not decided: one request, no URL. Denied: no request, one URL into the location privacy
        // settings. The panel stays open in both.
        actions.allowLocation();
        EXPECT_EQ(mode(), Mode::panel) << c.name << ": the panel stays";
        EXPECT_EQ(requests, c.requests) << c.name;
        const auto after = platform::OpenedURLs::all();
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->size() - before->size(), c.opensSettings ? 1 : 0) << c.name;
        if (c.opensSettings) {
            EXPECT_TRUE(after->back().contains("Privacy_LocationServices")) << c.name;
        }
        controller->closePanel();
        // Closes the panel and clears the toggle guard for the next case.
        h.clock.advance(Seconds(1));
    }
}

TEST_F(StatusItemPresentationTest, WholeScreensWithAndWithoutANotchRenderForAPersonToLookAt) {
    const struct {
        const char* state;
        std::optional<QSizeF> notch;
        bool stripAside;
    } screens[] = {
        {"notch-panel-open-strip-aside", QSizeF(180, 32), true},
        {"no-notch-panel-open", std::nullopt, false},
    };
    for (const auto& c : screens) {
        notch = c.notch;
        build();
        IslandParts real = parts();
        real.makePanel = [](PanelSource& source, PanelActions actions) -> QWidget* {
            return PanelView::forIsland(source, std::move(actions));
        };
        controller->setIslandParts(real);
        // The item window owns the strip as its parent; widths the strip asks for go to the
        // controller.
        StatusItemWindow item([] {});
        environment.install(item);
        StripCallbacks callbacks;
        callbacks.onWidthChange = [this](double width) { controller->retargetWidth(width); };
        auto* strip = new StatusStripView(controller->model(), h.clock, animator, callbacks, &item);
        strip->setBarThickness(kStatusBarThickness);
        environment.install(island().panel());
        source->setCountdownText("59:59");
        finish(manager->start(3600));
        source->setSession(manager->session());
        strip->setManagerState(true, manager->countdownText());
        // Placed at the first position from the screen's right edge, with the width the controller
        // last took.
        item.place(StatusItemPlacement::frame(kScreen, controller->lastWidth(),
                                              StatusItemPlacement::kFirstPosition,
                                              kStatusBarThickness),
                   ScreenSpace(kScreen));
        // Shown only while the island does not stand for it.
        item.setVisible(!controller->inNotch());
        EXPECT_EQ(controller->inNotch(), c.stripAside) << c.state;

        controller->togglePanel();
        ASSERT_EQ(mode(), Mode::panel) << c.state;
        QCoreApplication::processEvents();
        // Lets the island's placement settle before the screen is composed from the item and the
        // island panel.
        h.clock.advance(IslandWindow::kSettle);
        QCoreApplication::processEvents();
        const QImage image = testkit::saveScreen({&item, &controller->island()->panel()},
                                                 kScreen.size(), c.notch, "screen", c.state);
        EXPECT_FALSE(image.isNull()) << c.state;
        controller->closePanel();
        finish(manager->end(EndReason::user));
    }
}

} // namespace
} // namespace wyndlark::ui
