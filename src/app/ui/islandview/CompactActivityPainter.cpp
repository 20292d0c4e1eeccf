/*
 * Paints the closed pill's compact activity in fixed dark-appearance colours: a glowing accent
 * mark centred in the left wing, and the remaining time centred in the right wing, shrunk when it
 * would be wider than the wing.
 */
#include "app/ui/islandview/CompactActivityPainter.h"

#include "app/ui/brand/Glow.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/brand/mark/ZuvuGeometry.h"
#include "app/ui/islandview/IslandLayout.h"

#include <QFontMetricsF>
#include <QPainter>

namespace wyndlark::ui {

void CompactActivityPainter::paint(QPainter& painter, const QRectF& island,
                                   const QString& remaining) {
    constexpr double kWing = IslandLayout::kCompactWing;
    constexpr double kMargin = IslandLayout::kClosedShoulder;
    // Each wing is kWing (46) wide and sits kMargin (6) in from its end of the pill, so the middle
    // of the pill, over the notch, stays empty.
    const QRectF leftWing(island.x() + kMargin, island.y(), kWing, island.height());
    const QRectF rightWing(island.right() - kMargin - kWing, island.y(), kWing, island.height());

    // The mark is a 20 by 10 rectangle centred on the left wing's centre.
    const QRectF markRect(leftWing.center().x() - 10, leftWing.center().y() - 5, 20, 10);
    const QPainterPath mark = ZuvuGeometry::path(markRect);
    Glow::paint(painter, mark, Theme::glow.resolve(Appearance::dark), 3);
    painter.fillPath(mark, Theme::accent.resolve(Appearance::dark));

    QFont font = painter.font();
    font.setPixelSize(12);
    font.setWeight(Theme::figureWeight);
    // The text may shrink to 0.8 of its size to stay inside its wing.
    const double width = QFontMetricsF(font).horizontalAdvance(remaining);
    // Example: a text 57.5 wide gives 46 / 57.5 = 0.8, and 12 × 0.8 = 9.6 truncates to 9 pixels. A
    // text 92 wide is held at the 0.8 floor, gets 9 too, and is drawn wider than the wing.
    if (width > kWing) {
        font.setPixelSize(std::max(1, static_cast<int>(12 * std::max(0.8, kWing / width))));
    }
    painter.setFont(font);
    painter.setPen(Theme::accent.resolve(Appearance::dark));
    painter.drawText(rightWing, Qt::AlignCenter, remaining);
}

} // namespace wyndlark::ui
