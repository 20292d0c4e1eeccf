#pragma once

#include <QPainterPath>
#include <QRectF>

namespace wyndlark::ui {

// The island's outline: a body with rounded bottom corners hanging from the top edge, joined to
// it by two concave shoulders. The requested sizes are clamped to the rectangle each time the
// outline is drawn, so every intermediate pair of a morph is drawable too.
struct IslandShape {
    double shoulder = 0;
    double bottomRadius = 0;

    // Never more than a quarter of the width or half the height; the request wins ties.
    [[nodiscard]] double effectiveShoulder(QSizeF size) const;
    // Never more than the height below the shoulder or half the body's width.
    [[nodiscard]] double effectiveBottomRadius(QSizeF size) const;
    // In view coordinates (y down): full width along the top, inset by the shoulder below it.
    [[nodiscard]] QPainterPath path(const QRectF& rect) const;

    friend bool operator==(const IslandShape&, const IslandShape&) = default;
};

} // namespace wyndlark::ui
