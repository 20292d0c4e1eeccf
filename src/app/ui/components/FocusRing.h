#pragma once

#include "app/ui/brand/Look.h"

#include <QPainterPath>

class QPainter;

namespace wyndlark::ui {

// The mark of the control that holds the keyboard focus: a 2 pt ring just inside the control's
// outline, in the primary colour (near black in the light appearance, lime in the dark), or, a
// little further in on a control filled with that colour, in the colour drawn on it. Drawn inside,
// since the panel and the forms leave their controls no margin to draw around them.
class FocusRing final {
public:
    static constexpr double kWidth = 2;
    // How far inside the edge of a filled control the ring lies.
    static constexpr double kFillInset = 3;

    // `outline` is the control's shape; the ring lies within it.
    static void paint(QPainter& painter, const QRectF& outline, double radius,
                      Appearance appearance, bool onPrimaryFill = false);
};

} // namespace wyndlark::ui
