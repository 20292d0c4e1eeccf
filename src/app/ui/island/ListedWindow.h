#pragma once

#include <QRectF>
#include <optional>

namespace wyndlark::ui {

// One on-screen window as the window list gives it: measured from the primary screen's top,
// y down.
struct ListedWindow {
    int layer = 0;
    // Absent when the list gave no readable bounds.
    std::optional<QRectF> bounds;
};

} // namespace wyndlark::ui
