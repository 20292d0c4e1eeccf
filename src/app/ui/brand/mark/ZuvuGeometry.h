#pragma once

#include <QPainterPath>
#include <QRectF>

namespace wyndlark::ui {

// The mark: a crescent lying on its back, horns up, as one fixed outline drawn in a reference
// rectangle at (4, 12) of 92 × 46 (y down), centred on (50, 35). Pure; any thread.
class ZuvuGeometry {
public:
    ZuvuGeometry() = delete;

    static constexpr QRectF kReference{4, 12, 92, 46};

    // The outline scaled uniformly by min(height / 46, width / 92) about its reference centre,
    // which lands on the centre of `rect`: the mark never changes its proportions, and an empty
    // rectangle gives a degenerate outline at its centre. Filled with the non-zero rule.
    [[nodiscard]] static QPainterPath path(const QRectF& rect);
};

} // namespace wyndlark::ui
