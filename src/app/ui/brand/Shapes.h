#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

namespace wyndlark::ui {

// The outlines and blends the views share.
class Shapes {
public:
    Shapes() = delete;

    // A rectangle with fully rounded ends.
    [[nodiscard]] static QPainterPath capsule(const QRectF& rect);
    [[nodiscard]] static QPainterPath rounded(const QRectF& rect, double radius);
    // The colour `t` of the way from `from` to `to` (each component and the opacity), `t`
    // clamped to 0…1: what a colour shows while an animation carries it across.
    [[nodiscard]] static QColor mix(const QColor& from, const QColor& to, double t);
};

} // namespace wyndlark::ui
