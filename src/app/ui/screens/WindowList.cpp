/*
 * Lists status-item windows in y-down coordinates measured from the primary screen's top. Items
 * read from the simulated menu bar are placed at their screen's top, with that screen's menu-bar
 * height. The caller's own y-up frames are flipped after them. Items whose screen index is out of
 * range are dropped.
 */
#include "app/ui/screens/WindowList.h"

#include "app/ui/screens/StatusBar.h"
#include "platform/MenuBarItems.h"

#include <algorithm>

namespace wyndlark::ui {

std::vector<ListedWindow> WindowList::statusItems(const std::vector<Screen>& screens,
                                                  std::span<const QRectF> own,
                                                  const QString& root) {
    std::vector<ListedWindow> listed;
    if (screens.empty()) {
        return listed;
    }
    const QRectF& primary = screens.front().frame;
    const double primaryTop = primary.y() + primary.height();
    for (const auto& [name, item] : platform::MenuBarItems::read(root).items) {
        if (item.screen < 0 || static_cast<std::size_t>(item.screen) >= screens.size()) {
            continue;
        }
        const Screen& screen = screens[static_cast<std::size_t>(item.screen)];
        const double top = screen.frame.y() + screen.frame.height();
        // A notched screen's menu bar is as tall as its notch.
        const double height = std::max(kStatusBarThickness, screen.safeAreaTop);
        // The y is the distance from the primary's top down to this screen's top: a screen whose
        // top matches the primary's gives y 0.
        listed.push_back({kStatusLayer, QRectF(item.x, primaryTop - top, item.width, height)});
    }
    for (const QRectF& frame : own) {
        // Flipped against the primary's top: a frame at y 876 and 24 tall, with the primary's top
        // at 900, lands at y 0.
        listed.push_back({kStatusLayer, QRectF(frame.x(), primaryTop - (frame.y() + frame.height()),
                                               frame.width(), frame.height())});
    }
    return listed;
}

} // namespace wyndlark::ui
