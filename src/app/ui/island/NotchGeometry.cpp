/*
 * Measures where a screen's notch is from its frame, top safe-area inset and two auxiliary top
 * areas, falling back to a zero-width menu-bar-high notch at the screen's centre.
 */
#include "app/ui/island/NotchGeometry.h"

#include "app/ui/screens/StatusBar.h"

namespace wyndlark::ui {

NotchGeometry NotchGeometry::measure(const Screen& screen) {
    const QRectF& frame = screen.frame;
    NotchGeometry geometry;
    // In these y-up coordinates the screen's top edge is its origin plus its height.
    geometry.top = frame.y() + frame.height();
    geometry.right = frame.x() + frame.width();
    if (screen.safeAreaTop > 0 && screen.auxiliaryTopLeftArea && screen.auxiliaryTopRightArea) {
        // The notch is what lies between the menu-bar areas on either side of the camera.
        const double left = screen.auxiliaryTopLeftArea->x() + screen.auxiliaryTopLeftArea->width();
        const double right = screen.auxiliaryTopRightArea->x();
        // If the left area ends at 700 and the right starts at 900, the notch is 200 wide and
        // centred at 800.
        geometry.size = QSizeF(right - left, screen.safeAreaTop);
        geometry.centerX = (left + right) / 2;
    } else {
        // Without a notch the width is 0 and the height is the status bar's thickness.
        geometry.size = QSizeF(0, kStatusBarThickness);
        geometry.centerX = frame.x() + frame.width() / 2;
    }
    return geometry;
}

} // namespace wyndlark::ui
