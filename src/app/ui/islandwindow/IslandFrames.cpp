/*
 * Computes the island window's size for each mode, places that size centred on the notch, and
 * merges sizes so that they only grow. Stateless arithmetic.
 */
#include "app/ui/islandwindow/IslandFrames.h"

#include <algorithm>
#include <cmath>

namespace wyndlark::ui {

QSizeF IslandFrames::size(Mode mode, QSizeF notch, bool compact, double panelHeight) {
    const double w = notch.width();
    const double h = notch.height();
    const double barHeight = std::max(h, 24.0);
    switch (mode) {
    case Mode::closed:
        // A 200 by 32 notch gives 212 by 32, or 304 wide when compact; with no notch width, the 0
        // is raised to 1.
        return {std::max(1.0, w > 0 ? w + 12 + (compact ? 92 : 0) : 0), std::max(1.0, h)};
    case Mode::peek:
        // barHeight is at least 24: a 32-high notch gives a height of 32 + 102 + 72 = 206.
        return {500, barHeight + 102 + 72};
    case Mode::panel:
        return {484, barHeight + panelHeight + 72};
    }
    return {};
}

QRectF IslandFrames::place(QSizeF size, const NotchGeometry& geometry) {
    // With y up, the window hangs from the top, so its origin is the top minus its height.
    return {std::round(geometry.centerX - size.width() / 2), geometry.top - size.height(),
            size.width(), size.height()};
}

QSizeF IslandFrames::grown(QSizeF current, QSizeF wanted) {
    return {std::max(current.width(), wanted.width()), std::max(current.height(), wanted.height())};
}

} // namespace wyndlark::ui
