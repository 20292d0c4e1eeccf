#pragma once

#include "app/ui/island/ListedWindow.h"
#include "app/ui/panel/PanelActions.h"
#include "app/ui/screens/Screen.h"
#include "app/ui/screens/ScreenSpace.h"

#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace wyndlark::platform {
class WorkspaceNotifications;
}

namespace wyndlark::ui {

class IslandCoordinator;
class PanelSource;

// What the status item's panel and island are made of, and what the controller asks of the
// window that stands in for the status item. The controller makes the island from these on first
// use; until they are given it makes none. Main thread.
struct IslandParts {
    // The session's island coordinator; asked once, when the island is made, and outlives the
    // controller.
    std::function<IslandCoordinator&()> coordinator;
    // The source the island and the panel read; made once, with the island.
    std::function<std::unique_ptr<PanelSource>()> makeSource;
    // A fresh panel over the source for one opening, calling the actions; the island takes it.
    std::function<QWidget*(PanelSource&, PanelActions)> makePanel;
    // Reports other applications' ends, so that their islands go at once; made with the island.
    std::function<std::unique_ptr<platform::WorkspaceNotifications>()> makeWorkspace;
    // Every screen, the primary first, and the conversion to Qt's coordinates.
    std::function<std::vector<Screen>()> screens;
    std::function<ScreenSpace()> space;
    // The screen the status item's window stands on; absent when it stands on none.
    std::function<std::optional<Screen>()> itemScreen;
    // The status items on screen, for the room beside the notch.
    std::function<std::vector<ListedWindow>()> windowList;
    // Whether a point of the screen, in Qt's global coordinates, lies on the status item's
    // window: asked when the pointer may have left it without a word.
    std::function<bool(QPoint)> itemContains;
    // Shows or hides the status item's window while the island stands in for it.
    std::function<void(bool)> showItem;
    std::function<void()> showMenu;
    std::function<void()> showSettings;
};

} // namespace wyndlark::ui
