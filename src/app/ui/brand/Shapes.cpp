/*
 * Builds the outlines and colour blends the views draw with: `capsule` derives a radius and hands
 * off to `rounded`, and `mix` interpolates each channel on its own.
 */
#include "app/ui/brand/Shapes.h"

#include <algorithm>

namespace wyndlark::ui {

QPainterPath Shapes::capsule(const QRectF& rect) {
    // Half the shorter side makes the short ends full semicircles: a 40 × 12 rectangle gets radius
    // 6.
    const double radius = std::min(rect.width(), rect.height()) / 2;
    return rounded(rect, radius);
}

QPainterPath Shapes::rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QColor Shapes::mix(const QColor& from, const QColor& to, double t) {
    const double k = std::clamp(t, 0.0, 1.0);
    const auto along = [k](float a, float b) { return static_cast<float>(a + (b - a) * k); };
    return QColor::fromRgbF(along(from.redF(), to.redF()), along(from.greenF(), to.greenF()),
                            along(from.blueF(), to.blueF()), along(from.alphaF(), to.alphaF()));
}

} // namespace wyndlark::ui
