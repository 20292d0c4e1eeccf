/*
 * Places the strip's parts left to right along the bar's middle, as a pure function of the
 * content, the measured text widths, Reduce Motion and the bar's thickness. A running x advances
 * by each part's width plus the spacing. Only the branch the content picks fills its optional
 * parts, and the final x gives the strip's width.
 */
#include "app/ui/strip/StripLayout.h"

#include "app/ui/brand/mark/ZuvuStatusMark.h"

#include <algorithm>

namespace wyndlark::ui {

// For example, a 30 pt placeholder gives 30 + 20 = 50 pt, and an 8 pt one gives 28, the floor.
double StripLayout::boxWidth(double placeholderWidth) {
    return std::max(kBoxMinimumWidth, placeholderWidth + 2 * kBoxTextPadding);
}

StripLayout StripLayout::make(const StripContent& content, const StripTextWidths& widths,
                              bool reduceMotion, double barThickness) {
    StripLayout layout;
    layout.height = barThickness;
    const double middle = barThickness / 2;
    double x = kLeadingPadding;
    // Each element after the mark follows the one before it by the spacing, centred vertically.
    const auto place = [&](double width, double height) {
        const QRectF rect(x, middle - height / 2, width, height);
        x += width + kSpacing;
        return rect;
    };

    const QSizeF markSize = ZuvuStatusMark::kSize;
    layout.mark.rect = place(markSize.width(), markSize.height());
    layout.mark.anchor = layout.mark.rect.center();

    if (content.slotsPresent) {
        std::array<StripElement, 3> boxes;
        // A hidden box slides under the ones before it to the leading edge of the days box.
        double travel = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            auto& box = boxes[i];
            box.rect = place(boxWidth(widths.placeholders[i]), kBoxHeight);
            box.anchor = QPointF(box.rect.left(), box.rect.center().y());
            // Stacking 10, 9, 8 keeps each earlier box above the later ones, so a folding box
            // slides beneath its predecessors.
            box.stacking = 10 - static_cast<int>(i);
            const bool visible = static_cast<int>(i) < content.visiblePills;
            box.opacity = visible ? 1 : 0;
            box.accessible = visible;
            // While folding with motion allowed, a hidden box shrinks to 0.6 and slides left by
            // the widths and spacings of the boxes before it: with boxes 40 and 50 wide, the third
            // slides 40 + 7 + 50 + 7 = 104 pt.
            if (!visible && content.pillsCollapsing && !reduceMotion) {
                box.scale = 0.6;
                box.slide = travel;
            } else if (!visible) {
                box.scale = reduceMotion ? 1.0 : 0.55;
            }
            travel += box.rect.width() + kSpacing;
        }
        layout.boxes = boxes;
        if (content.showsError) {
            StripElement error;
            // The error rectangle is 2 pt taller than its 12 pt triangle, and its width is the
            // triangle, the gap and the measured text.
            error.rect = place(kErrorIcon + kErrorIconGap + widths.error, kErrorIcon + 2);
            error.anchor = error.rect.center();
            error.opacity = content.errorOpaque ? 1 : 0;
            layout.error = error;
        }
    } else if (content.showsCountdown) {
        StripElement countdown;
        countdown.rect = place(widths.countdown + kCountdownTrailing, 16);
        countdown.anchor = QPointF(countdown.rect.left(), countdown.rect.center().y());
        layout.countdown = countdown;
        if (content.showsRing) {
            StripElement ring;
            ring.rect = place(kRingSide, kRingSide);
            ring.anchor = ring.rect.center();
            layout.ring = ring;
        }
    }
    // `place` left one spacing after the last element; the trailing padding replaces it.
    layout.width = x - kSpacing + (content.slotsPresent ? 8 : 6);
    return layout;
}

} // namespace wyndlark::ui
