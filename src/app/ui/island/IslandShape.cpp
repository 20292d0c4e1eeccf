/*
 * Clamps the requested shoulder and bottom radius to a rectangle's size and traces the island
 * outline from them.
 */
#include "app/ui/island/IslandShape.h"

namespace wyndlark::ui {

namespace {

// The first unless the second is strictly smaller, so that a requested size wins a tie.
double smaller(double a, double b) {
    return a < b ? a : b;
}

} // namespace

double IslandShape::effectiveShoulder(QSizeF size) const {
    // For 40 by 20 with shoulder 12, the limits are 10 and 10, so the shoulder is 10.
    return smaller(size.height() * 0.5, smaller(size.width() * 0.25, shoulder));
}

double IslandShape::effectiveBottomRadius(QSizeF size) const {
    const double s = effectiveShoulder(size);
    // For 100 by 30 with shoulder 6 and radius 20, the limits are 24 and 44, so the radius stays
    // 20.
    return smaller(size.height() - s, smaller((size.width() - 2 * s) * 0.5, bottomRadius));
}

QPainterPath IslandShape::path(const QRectF& rect) const {
    const double s = effectiveShoulder(rect.size());
    const double r = effectiveBottomRadius(rect.size());
    const double x0 = rect.left();
    const double x1 = rect.right();
    const double y0 = rect.top();
    const double y1 = rect.bottom();
    QPainterPath outline;
    // Starts at the top-left corner, curves inward into the left shoulder, runs down to the
    // rounded bottom corners, and mirrors the path up the right side to the top-right corner;
    // closing runs back along the top edge.
    outline.moveTo(x0, y0);
    outline.quadTo(x0 + s, y0, x0 + s, y0 + s);
    outline.lineTo(x0 + s, y1 - r);
    outline.quadTo(x0 + s, y1, x0 + s + r, y1);
    outline.lineTo(x1 - s - r, y1);
    outline.quadTo(x1 - s, y1, x1 - s, y1 - r);
    outline.lineTo(x1 - s, y0 + s);
    outline.quadTo(x1 - s, y0, x1, y0);
    outline.closeSubpath();
    return outline;
}

} // namespace wyndlark::ui
