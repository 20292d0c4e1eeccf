#pragma once

#include "app/ui/island/ListedWindow.h"
#include "app/ui/screens/Screen.h"

#include <QRectF>
#include <QString>
#include <span>
#include <vector>

namespace wyndlark::ui {

// The window server's list of on-screen windows, as far as the views need it: the status items
// in the menu bars. Bounds are measured from the primary screen's top, y down, as the list gives
// them. Pure but for reading the simulated machine.
class WindowList {
public:
    // The window layer of status items.
    static constexpr int kStatusLayer = 25;

    // Other applications' status items on `screens` (the primary first), and our own status-item
    // windows `own` (in global coordinates, y up). An item on a screen the machine does not have
    // is not on screen; an unreadable list is empty. `root` is the platform root.
    [[nodiscard]] static std::vector<ListedWindow> statusItems(const std::vector<Screen>& screens,
                                                               std::span<const QRectF> own = {},
                                                               const QString& root = {});
};

} // namespace wyndlark::ui
