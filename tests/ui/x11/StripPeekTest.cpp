#include "app/session/SessionManager.h"
#include "app/shell/reminder/ReminderScheduler.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/island/IslandCoordinator.h"
#include "app/ui/islandwindow/IslandPanel.h"
#include "app/ui/islandwindow/IslandWindow.h"
#include "app/ui/screens/Screens.h"
#include "app/ui/statusitem/StatusItemController.h"
#include "app/ui/statusitem/StatusItemWindow.h"
#include "app/ui/strip/StatusStripView.h"
#include "support/EventLoop.h"
#include "support/SessionHarness.h"
#include "support/ui/FakeIslandBus.h"
#include "support/ui/FakePanelSource.h"
#include "support/ui/RecordingStatusSource.h"
#include "support/ui/Xdotool.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace wyndlark::ui {
namespace {

using Mode = IslandModel::Mode;
using runtime::Seconds;
using testkit::pumpUntil;
using testkit::xdotool;

void moveTo(QPoint global) {
    xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
}

// The status item as the application puts it together, its strip at the top left of a real X
// server and its island at the top centre, driven by the pointer through xdotool. The menu's
// Settings command opens a window that takes the focus, as the settings window does.
class StripPeekTest : public ::testing::Test {
protected:
    static constexpr pid_t kMyPid = 4200;

    StripPeekTest() {
        coordinator.setIsRunningForTesting([](pid_t) { return true; });
        StatusItemController::Collaborators collaborators{
            manager,
            h.clock,
            nullptr,
            [] { return std::make_unique<KeyCapture>(); },
            [](double) {},
            [] { return false; },
            status,
            [this] {
                settings.setGeometry(700, 500, 300, 200);
                settings.show();
                settings.activateWindow();
            },
        };
        controller = std::make_unique<StatusItemController>(std::move(collaborators));
        IslandParts parts;
        parts.coordinator = [this]() -> IslandCoordinator& { return coordinator; };
        parts.makeSource = [] { return std::make_unique<testkit::FakePanelSource>(); };
        parts.screens = [this] { return screens.screens(); };
        parts.space = [this] { return screens.space(); };
        parts.itemContains = [this](QPoint global) {
            return item.isVisible() && item.geometry().contains(global);
        };
        controller->setIslandParts(std::move(parts));
        controller->setUsesPanel(true);

        m_environment.install(item);
        StripCallbacks callbacks;
        callbacks.onHover = [this](bool inside) {
            hovering = inside;
            controller->setPointerOverItem(inside);
        };
        strip = new StatusStripView(controller->model(), h.clock, m_animator, callbacks, &item);
        item.setGeometry(20, 0, strip->width() + 20, 24);
    }

    void SetUp() override {
        ASSERT_TRUE(pumpUntil([&] { return controller->island() != nullptr; }));
        m_environment.install(controller->island()->panel());
        item.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&item));
    }

    [[nodiscard]] Mode mode() const { return controller->island()->model().mode(); }

    // Rests the pointer on the strip's mark until the island peeks.
    void peekFromTheMark() {
        moveTo(item.mapToGlobal(QPoint(12, 12)));
        ASSERT_TRUE(pumpUntil([&] { return hovering; }));
        h.clock.advance(Seconds(0.35));
        ASSERT_EQ(mode(), Mode::peek);
    }

    testkit::SessionHarness h;
    testkit::RecordingStatusSource status;
    SessionManager manager{h.paths,     h.collaborators(), h.clock,
                           h.options(), RuntimeState{},    Config()};
    Animator m_animator{h.clock, Animator::Pace::instant};
    LookEnvironment m_environment{Look{Appearance::dark, false, false}, m_animator};
    Screens screens;
    testkit::FakeIslandBus m_bus;
    IslandCoordinator coordinator{"com.example.Island", kMyPid, &m_bus.connect(::getuid(), kMyPid),
                                  h.clock, ::getuid()};
    QWidget settings;
    std::unique_ptr<StatusItemController> controller;
    StatusItemWindow item{[this] { controller->showMenu(); }};
    StatusStripView* strip = nullptr;
    bool hovering = false;
};

TEST_F(StripPeekTest, ThePeekClosesOnceThePointerLeftThroughTheMenu) {
    peekFromTheMark();
    xdotool({"click", "3"});
    ASSERT_TRUE(pumpUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* open = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text().startsWith(QStringLiteral("Settings"))) {
            open = action;
        }
    }
    ASSERT_NE(open, nullptr);
    moveTo(menu->mapToGlobal(menu->actionGeometry(open).center()));
    xdotool({"click", "1"});
    ASSERT_TRUE(pumpUntil([&] { return settings.isVisible(); }));
    EXPECT_TRUE(pumpUntil([&] { return mode() == Mode::closed; }))
        << "the pointer rests where the menu was, away from the strip and the island";
}

// A right click soon after the pointer reached the strip opens the menu before the peek's delay
// is up: the peek that was about to show never shows, and none opens while the menu is up, not
// even for a pointer that rests on the strip meanwhile.
TEST_F(StripPeekTest, NoPeekShowsOverTheOpenMenu) {
    moveTo(item.mapToGlobal(QPoint(12, 12)));
    ASSERT_TRUE(pumpUntil([&] { return hovering; }));
    h.clock.advance(Seconds(0.2));
    xdotool({"click", "3"});
    ASSERT_TRUE(pumpUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
    h.clock.advance(Seconds(1));
    EXPECT_EQ(mode(), Mode::closed);

    // The menu holds the pointer, so the strip hears nothing; told of a rest all the same.
    controller->setPointerOverItem(true);
    h.clock.advance(Seconds(1));
    EXPECT_EQ(mode(), Mode::closed);
    EXPECT_TRUE(QApplication::activePopupWidget()) << "the menu is still up";
    QApplication::activePopupWidget()->close();
}

} // namespace
} // namespace wyndlark::ui
