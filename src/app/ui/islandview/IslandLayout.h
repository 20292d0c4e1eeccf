#pragma once

#include "app/ui/brand/Motion.h"
#include "app/ui/island/IslandModel.h"
#include "app/ui/island/IslandShape.h"
#include "runtime/Clock.h"

#include <QSizeF>

namespace wyndlark::ui {

// The island view's numbers by mode: its size, its outline, its depth and how it moves. Pure.
class IslandLayout {
public:
    using Mode = IslandModel::Mode;

    // The peek's and the panel's content widths.
    static constexpr double kPeekWidth = 404;
    static constexpr double kPanelWidth = 388;
    // The hosted panel's margin left, right and below.
    static constexpr double kPanelMargin = 8;
    // Each compact wing beside the notch, and the closed pill's shoulder.
    static constexpr double kCompactWing = 46;
    static constexpr double kClosedShoulder = 6;

    // Where the content starts below the top: the notch's height, at least 24.
    [[nodiscard]] static double topInset(double notchHeight);
    // 0 wide when closed without a notch, whatever `compact` says.
    [[nodiscard]] static QSizeF size(Mode mode, QSizeF notch, bool compact, double panelHeight,
                                     bool smartLine);
    [[nodiscard]] static IslandShape shape(Mode mode);
    // The black depth shadow's opacity: none when closed.
    [[nodiscard]] static double shadowOpacity(Mode mode);
    // How the outline, the size and the shadows move towards the new mode.
    [[nodiscard]] static Animation morph(Mode mode, bool reduceMotion);
    // How the content appears in the new mode, and after what delay.
    [[nodiscard]] static Animation content(Mode mode, bool reduceMotion);
    [[nodiscard]] static runtime::Seconds contentDelay(Mode mode, bool reduceMotion);
    // The glow's pulse back to nothing after a change of mode.
    [[nodiscard]] static Animation pulse();
};

} // namespace wyndlark::ui
