#pragma once

#include <QRegion>
#include <QtGui/qwindowdefs.h>
#include <optional>

namespace wyndlark::ui {

// The X shapes of a window of ours: where it takes the pointer (its input shape) and how much of
// it shows at all (its bounding shape). An absent region gives the window back its whole area,
// which then follows every size it takes. Regions are in the window's own pixels. Only on an X
// server with the shape extension; elsewhere nothing happens. Main thread only.
class WindowShapes {
public:
    [[nodiscard]] static bool available();
    static void setInput(WId window, const std::optional<QRegion>& region);
    static void setBounding(WId window, const std::optional<QRegion>& region);
};

} // namespace wyndlark::ui
