#pragma once

#include "app/ui/strip/StripContent.h"

#include <QRectF>
#include <array>
#include <optional>

namespace wyndlark::ui {

// Where one part of the strip stands and how it shows: its rectangle before any scale or slide,
// its opacity, a scale about `anchor` (the leading edge's middle for the boxes, the centre
// otherwise), a slide to the left, and its stacking (higher is drawn above).
struct StripElement {
    QRectF rect;
    double opacity = 1;
    double scale = 1;
    QPointF anchor;
    double slide = 0;
    int stacking = 0;
    // Reachable by assistive technologies.
    bool accessible = true;

    bool operator==(const StripElement&) const = default;
};

// The widths the strip's texts measure, in points, in the fonts the strip draws them with.
struct StripTextWidths {
    // Each box's placeholder ("Days", "Hours", "Minutes") in the box's font.
    std::array<double, 3> placeholders{};
    double error = 0;
    double countdown = 0;
};

// The strip laid out: the mark, then the three boxes and the error label, or the countdown and
// the ring, 7 pt apart, 6 pt in from the leading edge, with 8 pt after the boxes and 6 otherwise.
// Hidden boxes keep their room, so staging and folding never move the width. Pure.
struct StripLayout {
    static constexpr double kSpacing = 7;
    static constexpr double kLeadingPadding = 6;
    static constexpr double kBoxHeight = 19;
    static constexpr double kBoxMinimumWidth = 28;
    static constexpr double kBoxTextPadding = 10;
    static constexpr double kRingSide = 20;
    // The error label's triangle and the room between it and the text.
    static constexpr double kErrorIcon = 12;
    static constexpr double kErrorIconGap = 4;
    static constexpr double kCountdownTrailing = 1;

    double width = 0;
    double height = 0;
    StripElement mark;
    // Days, hours, minutes, present while the boxes are.
    std::optional<std::array<StripElement, 3>> boxes;
    std::optional<StripElement> error;
    std::optional<StripElement> countdown;
    std::optional<StripElement> ring;

    [[nodiscard]] static StripLayout make(const StripContent& content,
                                          const StripTextWidths& widths, bool reduceMotion,
                                          double barThickness);
    // A box's width: its placeholder with 10 pt either side, at least 28 pt.
    [[nodiscard]] static double boxWidth(double placeholderWidth);
};

} // namespace wyndlark::ui
