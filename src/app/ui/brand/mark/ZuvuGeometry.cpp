#include "app/ui/brand/mark/ZuvuGeometry.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

namespace wyndlark::ui {

namespace {

QPainterPath outline() {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(4, 24);
    path.cubicTo(8, 16, 14, 12, 20, 12);
    // The inner edge sags to y = 34 at its middle.
    path.quadTo(50, 56, 80, 12);
    path.cubicTo(86, 12, 92, 16, 96, 24);
    path.cubicTo(74, 26, 56, 38, 50, 58);
    path.cubicTo(44, 38, 26, 26, 4, 24);
    path.closeSubpath();
    return path;
}

} // namespace

QPainterPath ZuvuGeometry::path(const QRectF& rect) {
    const double scale =
        std::min(rect.height() / kReference.height(), rect.width() / kReference.width());
    const QPointF centre = rect.center();
    const QPointF reference = kReference.center();
    if (!std::isfinite(scale) || !std::isfinite(centre.x()) || !std::isfinite(centre.y())) {
        // No transformed copy can be made of an unbounded rectangle: the outline as drawn.
        return outline();
    }
    const QTransform fit(scale, 0, 0, scale, centre.x() - reference.x() * scale,
                         centre.y() - reference.y() * scale);
    QPainterPath fitted = fit.map(outline());
    fitted.setFillRule(Qt::WindingFill);
    return fitted;
}

} // namespace wyndlark::ui
