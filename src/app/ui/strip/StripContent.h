#pragma once

#include "app/ui/strip/MenuBarModel.h"

#include <QString>

namespace wyndlark::ui {

// What the strip shows after its mark, read from the model and the session manager's two
// properties: the boxes, or the countdown with the hold-to-end ring, or nothing.
struct StripContent {
    bool markAwake = false;
    bool slotsPresent = false;
    int visiblePills = 0;
    bool pillsCollapsing = false;
    bool showsError = false;
    // The error label fades out as soon as a commit moves the phase on.
    bool errorOpaque = false;
    bool showsCountdown = false;
    bool showsRing = false;
    QString countdownText;
    // The countdown read as "Starting session" rather than "Time left …".
    bool starting = false;

    bool operator==(const StripContent&) const = default;

    // `managerCountdown` is the session manager's countdown text.
    [[nodiscard]] static StripContent from(const MenuBarModel& model, bool managerActive,
                                           const QString& managerCountdown);
};

} // namespace wyndlark::ui
