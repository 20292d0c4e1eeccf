/*
 * Reads a window's input or bounding shape from the X Shape extension through Qt's X11 native
 * interface and unions its rectangles into a QRegion. When the application is not on X11 or has no
 * display, the result is an empty region.
 */
#include "support/ui/XWindowShapes.h"

#include <QGuiApplication>

// Xlib's macros clash with Qt's names: its headers come last.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace wyndlark::testkit {

namespace {

QRegion read(WId window, int kind) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display()) {
        return {};
    }
    int count = 0;
    int ordering = 0;
    // Xlib allocates the returned array and it must be released with XFree. With a count of 0 the
    // loop adds nothing.
    XRectangle* rectangles =
        XShapeGetRectangles(x11->display(), static_cast<Window>(window), kind, &count, &ordering);
    QRegion region;
    for (int i = 0; i < count; ++i) {
        region +=
            QRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height);
    }
    if (rectangles) {
        XFree(rectangles);
    }
    return region;
}

} // namespace

QRegion XWindowShapes::input(WId window) {
    return read(window, ShapeInput);
}

QRegion XWindowShapes::bounding(WId window) {
    return read(window, ShapeBounding);
}

} // namespace wyndlark::testkit
