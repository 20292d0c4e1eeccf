#pragma once

#include "app/state/DurationField.h"

#include <functional>

namespace wyndlark::ui {

// What the strip hands back to the status item's controller: it changes nothing itself.
struct StripCallbacks {
    std::function<void()> onTapIcon;
    std::function<void(DurationField)> onTapPill;
    std::function<void()> onTapCountdown;
    std::function<void()> onHoldEnd;
    // The strip's width in points, each time it changes.
    std::function<void(double)> onWidthChange;
    std::function<void(bool)> onHover;
};

} // namespace wyndlark::ui
