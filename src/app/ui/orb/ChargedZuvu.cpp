/*
 * Gives the mark a glow strength for each phase and paints it. The crescent path is fitted to a
 * frame half as high as it is wide. It is turned into a thin stroke when not filled, laid over two
 * glow passes whose opacity follows the charge, and filled in the accent colour.
 */
#include "app/ui/orb/ChargedZuvu.h"

#include "app/ui/brand/Glow.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/brand/mark/ZuvuGeometry.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>

namespace wyndlark::ui {

double ChargedZuvu::charge(OrbPhase phase) {
    switch (phase) {
    case OrbPhase::idle:
        return 0.25;
    case OrbPhase::loading:
        return 0.8;
    case OrbPhase::awake:
        break;
    }
    return 0.6;
}

void ChargedZuvu::paint(QPainter& painter, QPointF centre, double size, bool filled,
                        double charge) {
    // Keeps the 92:46 proportion: a size of 92 gives a frame 46 high, and 184 gives 92.
    const double height = size * 46.0 / 92.0;
    const QRectF frame(centre.x() - size / 2, centre.y() - height / 2, size, height);
    const QPainterPath outline = ZuvuGeometry::path(frame);
    // The fixed colours look the same in both appearances.
    const QColor accent = Theme::accent.resolve(Appearance::dark);
    QPainterPath shape = outline;
    if (!filled) {
        QPainterPathStroker stroker;
        // The outline width grows with size but never drops below 1.5: size 20 would give 0.9 and
        // gets 1.5, while size 100 gives 4.5.
        stroker.setWidth(std::max(size * 0.045, 1.5));
        stroker.setCapStyle(Qt::FlatCap);
        stroker.setJoinStyle(Qt::MiterJoin);
        shape = stroker.createStroke(outline);
    }
    // Winding fill makes overlapping parts of the shape fill solid instead of leaving holes.
    shape.setFillRule(Qt::WindingFill);

    // The wide glow lies under the tight one, and both under the mark.
    const QColor wide = Theme::glow.withOpacity(charge * 0.6).resolve(Appearance::dark);
    const QColor tight = Theme::glow.withOpacity(charge).resolve(Appearance::dark);
    Glow::paint(painter, shape, wide, std::max(size * 0.1, 1.5));
    Glow::paint(painter, shape, tight, std::max(size * 0.03, 0.6));
    // Antialiasing is turned on only for the fill and then restored, so the caller's painter keeps
    // its own hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, accent);
    painter.restore();
}

} // namespace wyndlark::ui
