#pragma once

#include "app/ui/screens/Screen.h"

#include <QSizeF>

namespace wyndlark::ui {

// Where a screen's notch is, in global screen coordinates (origin at the bottom left of the
// primary screen, y up).
struct NotchGeometry {
    // Width 0 when the screen has no notch.
    QSizeF size;
    // The notch's centre, or the screen's without one.
    double centerX = 0;
    double top = 0;
    double right = 0;

    // Between the screen's two auxiliary top areas when it has a notch (a top inset and both
    // areas); otherwise 0 wide, as tall as the menu bar, at the screen's centre.
    [[nodiscard]] static NotchGeometry measure(const Screen& screen);

    friend bool operator==(const NotchGeometry& a, const NotchGeometry& b) {
        return a.size.width() == b.size.width() && a.size.height() == b.size.height() &&
               a.centerX == b.centerX && a.top == b.top && a.right == b.right;
    }
};

} // namespace wyndlark::ui
