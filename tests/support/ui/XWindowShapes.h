#pragma once

#include <QRegion>
#include <QtGui/qwindowdefs.h>

namespace wyndlark::testkit {

// A window's shapes as the X server holds them now, in the window's own pixels: where it takes
// the pointer, and how much of it shows. A window never given one has its whole area.
class XWindowShapes {
public:
    [[nodiscard]] static QRegion input(WId window);
    [[nodiscard]] static QRegion bounding(WId window);
};

} // namespace wyndlark::testkit
