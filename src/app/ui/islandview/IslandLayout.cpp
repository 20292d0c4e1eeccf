/*
 * Maps each island mode to its geometry and motion: its size, its outline shape, its shadow
 * opacity and the animations for the outline, the content and the glow pulse. Each function is a
 * stateless lookup on its arguments. topInset feeds size, because the peek and panel heights are
 * measured down from it.
 */
#include "app/ui/islandview/IslandLayout.h"

#include <algorithm>

namespace wyndlark::ui {

double IslandLayout::topInset(double notchHeight) {
    // A notch 32 high gives 32. A notch 20 high, or no notch at height 0, gives 24.
    return notchHeight <= 24 ? 24 : notchHeight;
}

QSizeF IslandLayout::size(Mode mode, QSizeF notch, bool compact, double panelHeight,
                          bool smartLine) {
    const double inset = topInset(notch.height());
    switch (mode) {
    case Mode::closed: {
        // A closed island with no notch keeps the notch's height but has no width, so nothing is
        // drawn.
        if (notch.width() <= 0) {
            return {0, notch.height()};
        }
        // Example: a notch 200 wide gives 200 + 12 = 212, or 212 + 92 = 304 with the compact
        // wings.
        const double wings = compact ? 2 * kCompactWing : 0;
        return {notch.width() + 2 * kClosedShoulder + wings, notch.height()};
    }
    case Mode::peek:
        // With a 32 inset the peek is 106 high, or 134 with a smart line.
        return {kPeekWidth, inset + (smartLine ? 102 : 74)};
    case Mode::panel:
        return {kPanelWidth, inset + panelHeight};
    }
    return {};
}

IslandShape IslandLayout::shape(Mode mode) {
    switch (mode) {
    case Mode::closed:
        // The closed pill's shoulder equals kClosedShoulder, so the outline curves within the
        // margin that CompactActivityPainter keeps free.
        return {kClosedShoulder, 10};
    case Mode::peek:
        return {14, 30};
    case Mode::panel:
        return {14, 34};
    }
    return {};
}

double IslandLayout::shadowOpacity(Mode mode) {
    return mode == Mode::closed ? 0 : 0.28;
}

Animation IslandLayout::morph(Mode mode, bool reduceMotion) {
    if (reduceMotion) {
        return Motion::reduced();
    }
    // Opening overshoots a little; closing settles without a bounce.
    return mode == Mode::closed ? Animation::spring(0.44, 0.86) : Animation::spring(0.58, 0.66);
}

Animation IslandLayout::content(Mode mode, bool reduceMotion) {
    if (reduceMotion) {
        return Motion::reduced();
    }
    // Closing fades out on a plain 0.14 s ease; the other modes spring in.
    return mode == Mode::closed ? Animation::easeOut(runtime::Seconds(0.14))
                                : Animation::spring(0.52, 0.78);
}

runtime::Seconds IslandLayout::contentDelay(Mode mode, bool reduceMotion) {
    // An arriving content waits until the outline has begun to grow around it.
    return reduceMotion || mode == Mode::closed ? runtime::Seconds(0) : runtime::Seconds(0.09);
}

Animation IslandLayout::pulse() {
    return Animation::easeOut(runtime::Seconds(0.9));
}

} // namespace wyndlark::ui
