#pragma once

#include "app/ui/brand/Look.h"

#include <QPalette>
#include <functional>

class QWidget;

namespace wyndlark::ui {

// The palette the toolkit's own controls (menus, scroll bars) draw with in each appearance, so
// that they sit with the views around them, and the means to keep a widget on the palette of the
// look it reads. Main thread only.
class LookPalette final {
public:
    [[nodiscard]] static QPalette of(Appearance appearance);

    // Puts `widget`, and what it holds, on the palette of its look now and again whenever it
    // paints after its look changed (a change of look repaints what reads it). `changed` is told
    // each new appearance, for the colours a palette does not carry.
    static void follow(QWidget& widget, std::function<void(Appearance)> changed = {});
};

} // namespace wyndlark::ui
