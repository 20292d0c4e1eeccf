#include "app/ui/screens/Screen.h"

#include "app/ui/screens/StatusBar.h"

#include <algorithm>

namespace wyndlark::ui {

Screen Screen::measure(const QString& name, const QRectF& geometry, const QRectF& available,
                       const ScreenSpace& space, std::optional<QSizeF> notch) {
    Screen screen;
    screen.name = name;
    screen.frame = space.fromQt(geometry);
    const QRectF& frame = screen.frame;
    const double top = frame.y() + frame.height();

    double menuBar = kStatusBarThickness;
    if (notch && notch->width() > 0 && notch->height() > 0) {
        const double width = std::min(notch->width(), frame.width());
        const double height = std::min(notch->height(), frame.height());
        const double center = frame.x() + frame.width() / 2;
        const double left = center - width / 2;
        const double right = center + width / 2;
        screen.safeAreaTop = height;
        screen.auxiliaryTopLeftArea = QRectF(frame.x(), top - height, left - frame.x(), height);
        screen.auxiliaryTopRightArea =
            QRectF(right, top - height, frame.x() + frame.width() - right, height);
        // A notched screen's menu bar is as tall as the notch, so nothing hides behind it.
        menuBar = std::max(menuBar, height);
    }

    // What the desktop reserves (a panel, a dock) stays out too, but a reservation at the top is
    // not counted twice with the menu bar.
    QRectF visible = space.fromQt(available).intersected(frame);
    const double visibleTop = std::min(visible.y() + visible.height(), top - menuBar);
    visible.setHeight(std::max(0.0, visibleTop - visible.y()));
    screen.visibleFrame = visible;
    return screen;
}

} // namespace wyndlark::ui
