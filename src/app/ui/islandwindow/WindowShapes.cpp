/*
 * Sets a window's X input shape, where it takes the pointer, or its bounding shape, what of it
 * shows, using the Xlib shape extension on the display that Qt's X11 interface gives. Both setters
 * go through combine. combine does nothing without a display, without a window id, or without
 * extension version 1.1 or later. An absent region clears the shape, and a present one replaces it
 * with the region's rectangles. The version check runs once per process and is then cached.
 */
#include "app/ui/islandwindow/WindowShapes.h"

#include <QGuiApplication>
#include <vector>

// Xlib's macros clash with Qt's names: its headers come last.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace wyndlark::ui {

namespace {

Display* xDisplay() {
    // There is no display before the application exists, or when Qt is not running on X11.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

void combine(WId window, int kind, const std::optional<QRegion>& region) {
    Display* display = xDisplay();
    if (!display || window == 0 || !WindowShapes::available()) {
        return;
    }
    const auto id = static_cast<Window>(window);
    if (!region) {
        // A None mask with ShapeSet removes the shape, so the window's whole area counts again.
        XShapeCombineMask(display, id, kind, 0, 0, None, ShapeSet);
    } else {
        std::vector<XRectangle> rectangles;
        rectangles.reserve(static_cast<std::size_t>(region->rectCount()));
        for (const QRect& r : *region) {
            // XRectangle stores coordinates as 16-bit values, so each QRect is narrowed to those
            // types.
            rectangles.push_back({static_cast<short>(r.x()), static_cast<short>(r.y()),
                                  static_cast<unsigned short>(r.width()),
                                  static_cast<unsigned short>(r.height())});
        }
        // No rectangles at all is the empty shape: nothing shows, or nothing takes the pointer.
        XShapeCombineRectangles(display, id, kind, 0, 0, rectangles.data(),
                                static_cast<int>(rectangles.size()), ShapeSet, Unsorted);
    }
    // Flushing sends the request to the server now, instead of at the next flush of the event
    // loop.
    XFlush(display);
}

} // namespace

bool WindowShapes::available() {
    Display* display = xDisplay();
    if (!display) {
        return false;
    }
    // The static is initialised on the first call that has a display, and every later call returns
    // that answer.
    static const bool shaped = [display] {
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        // The input shape came with version 1.1.
        return XShapeQueryExtension(display, &eventBase, &errorBase) &&
               XShapeQueryVersion(display, &major, &minor) &&
               (major > 1 || (major == 1 && minor >= 1));
    }();
    return shaped;
}

void WindowShapes::setInput(WId window, const std::optional<QRegion>& region) {
    combine(window, ShapeInput, region);
}

void WindowShapes::setBounding(WId window, const std::optional<QRegion>& region) {
    combine(window, ShapeBounding, region);
}

} // namespace wyndlark::ui
