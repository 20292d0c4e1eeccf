#include "app/ui/components/FocusRing.h"

#include "app/ui/brand/Shapes.h"
#include "app/ui/brand/Theme.h"

#include <QPainter>
#include <algorithm>

namespace wyndlark::ui {

void FocusRing::paint(QPainter& painter, const QRectF& outline, double radius,
                      Appearance appearance, bool onPrimaryFill) {
    // On the fill it stands apart from the edge, or it would only seem to shrink the fill.
    const double inset = kWidth / 2 + (onPrimaryFill ? kFillInset : 0);
    const QColor colour =
        (onPrimaryFill ? Theme::onPrimary : Theme::primaryFill).resolve(appearance);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1);
    painter.setPen(QPen(colour, kWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(Shapes::rounded(outline.adjusted(inset, inset, -inset, -inset),
                                     std::max(radius - inset, 0.0)));
    painter.restore();
}

} // namespace wyndlark::ui
