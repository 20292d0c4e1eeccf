#pragma once

#include "app/ui/screens/ScreenSpace.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace wyndlark::ui {

// One screen as the views measure it, every rectangle in the global coordinates of ScreenSpace
// (origin at the bottom left of the primary screen, y up). A value; pure.
struct Screen {
    // Qt's name of the screen, to find it again.
    QString name;
    QRectF frame;
    // The frame less the menu bar at its top and whatever the desktop reserves.
    QRectF visibleFrame;
    // How far from the top the screen's content is safe from the notch; 0 without one.
    double safeAreaTop = 0;
    // The menu-bar areas left and right of the camera housing; both absent without a notch.
    std::optional<QRectF> auxiliaryTopLeftArea;
    std::optional<QRectF> auxiliaryTopRightArea;

    bool operator==(const Screen&) const = default;

    // A screen from Qt's geometry and available geometry (Qt's coordinates), with the notch the
    // simulated machine gives it: `notch` is centred in the top edge, no wider than the screen.
    [[nodiscard]] static Screen measure(const QString& name, const QRectF& geometry,
                                        const QRectF& available, const ScreenSpace& space,
                                        std::optional<QSizeF> notch);
};

} // namespace wyndlark::ui
