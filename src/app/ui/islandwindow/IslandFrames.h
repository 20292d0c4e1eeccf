#pragma once

#include "app/ui/island/IslandModel.h"
#include "app/ui/island/NotchGeometry.h"

#include <QRectF>
#include <QSizeF>

namespace wyndlark::ui {

// The island window's frame for each mode, hanging from the top of the screen around the notch,
// in global screen coordinates (y up). The open sizes leave room around the island view for its
// shadows and glow. Pure.
class IslandFrames {
public:
    using Mode = IslandModel::Mode;

    // Closed: exactly the pill (1 point wide without a notch, so it stays a window); open: the
    // card or the panel with its margins.
    [[nodiscard]] static QSizeF size(Mode mode, QSizeF notch, bool compact, double panelHeight);
    // Centred on the notch (x rounded half away from zero), its top on the screen's top.
    [[nodiscard]] static QRectF place(QSizeF size, const NotchGeometry& geometry);
    // A growing update never makes an open island smaller: each side keeps the larger of the two.
    [[nodiscard]] static QSizeF grown(QSizeF current, QSizeF wanted);
};

} // namespace wyndlark::ui
