/*
 * Draws the peek card inside the island from a PeekLines snapshot. At the top, a band the notch's
 * height holds the mark and the band text. Below it, a main row has the orb's frame on the left, a
 * ring or capsule on the right and the headline texts between, with an optional smart line
 * beneath. paint works top-down, each helper taking a rectangle derived from the previous step,
 * and paintTrailing returns how far right the texts may run. The orb is not drawn here: orbFrame
 * gives the view the same frame so it can place the orb widget there. Every colour is resolved for
 * the dark appearance.
 */
#include "app/ui/islandview/PeekCardPainter.h"

#include "app/ui/brand/Glow.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/brand/mark/ZuvuGeometry.h"
#include "app/ui/components/Symbols.h"
#include "app/ui/islandview/IslandInk.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>

namespace wyndlark::ui {

namespace {

// The content's inset from the island's sides; 30 on each side of a 404 peek leaves 344.
constexpr double kSide = 30;
// The gap between stacked rows.
constexpr double kSpacing = 10;
// The orb frame's side, which is also the main row's height.
constexpr double kOrbFrame = 42;

QColor accent() {
    return Theme::accent.resolve(Appearance::dark);
}

QColor glow() {
    return Theme::glow.resolve(Appearance::dark);
}

QFont sized(const QFont& base, int pixels, QFont::Weight weight) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The text as a path, so that it can glow like any shape.
QPainterPath textPath(const QFont& font, QPointF baseline, const QString& text) {
    QPainterPath path;
    path.addText(baseline, font, text);
    return path;
}

QRectF contentRect(const QRectF& island) {
    return island.adjusted(kSide, 0, -kSide, 0);
}

double mainRowTop(const QRectF& island, double topInset) {
    // The main row sits 2 points higher than the stack's spacing would put it.
    return island.y() + topInset + kSpacing - 2;
}

void paintBand(QPainter& painter, const QRectF& content, double topInset, const PeekLines& lines) {
    // The band is the inset's height, with a further 10 in from each side: 344 − 20 = 324 wide on
    // a 404 peek.
    const QRectF band =
        QRectF(content.x(), content.y(), content.width(), topInset).adjusted(10, 0, -10, 0);
    const QRectF markRect(band.x(), band.center().y() - 5.5, 22, 11);
    const QPainterPath mark = ZuvuGeometry::path(markRect);
    Glow::paint(painter, mark, glow(), 4);
    painter.fillPath(mark, accent());
    const bool active = lines.state == PeekLines::State::active;
    painter.setFont(sized(painter.font(), 13, Theme::figureWeight));
    // The band text is in the accent colour while active and in dimmed ink otherwise.
    painter.setPen(active ? accent() : islandInk(0.7));
    painter.drawText(band, Qt::AlignRight | Qt::AlignVCenter, lines.band);
}

void paintRing(QPainter& painter, const QRectF& square, double fraction) {
    const QRectF circle = square.adjusted(2, 2, -2, -2);
    QPen track(islandInk(0.12), 4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(track);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    // A fraction of 0 or less draws only the track.
    if (fraction <= 0) {
        return;
    }
    QPainterPath arc;
    // From the top, clockwise (Qt counts angles anticlockwise).
    arc.arcMoveTo(circle, 90);
    // A negative sweep runs clockwise: fraction 0.25 sweeps −90 degrees, from twelve o'clock to
    // three.
    arc.arcTo(circle, 90, -360 * fraction);
    const QPainterPath stroke = [&] {
        // The arc is turned into a filled outline, so its round caps can glow and fill like any
        // shape.
        QPainterPathStroker stroker;
        stroker.setWidth(4);
        stroker.setCapStyle(Qt::RoundCap);
        return stroker.createStroke(arc);
    }();
    Glow::paint(painter, stroke, glow(), 4);
    painter.fillPath(stroke, accent());
}

void paintCapsule(QPainter& painter, const QRectF& row, const QString& label) {
    const QFont font = sized(painter.font(), 12, Theme::titleWeight);
    const double width = QFontMetricsF(font).horizontalAdvance(label) + 20;
    // The capsule is the label's width plus 10 on each side and 24 high, right-aligned and
    // vertically centred in the row.
    const QRectF capsule(row.right() - width, row.center().y() - 12, width, 24);
    QPainterPath shape;
    shape.addRoundedRect(capsule, 12, 12);
    Glow::paint(painter, shape, glow(), 6);
    painter.fillPath(shape, accent());
    painter.setFont(font);
    painter.setPen(QColor(17, 17, 17));
    painter.drawText(capsule, Qt::AlignCenter, label);
}

// Gives the right edge the trailing element leaves free.
double paintTrailing(QPainter& painter, const QRectF& row, const PeekLines& lines) {
    if (lines.ringFraction) {
        // A 30-point square 4 in from the row's right end; the texts stop 8 short of it.
        const QRectF square(row.right() - 4 - 30, row.center().y() - 15, 30, 30);
        paintRing(painter, square, *lines.ringFraction);
        return square.left() - 8;
    }
    if (lines.capsule) {
        paintCapsule(painter, row, *lines.capsule);
        const QFont font = sized(painter.font(), 12, Theme::titleWeight);
        // Recomputes the capsule's width the way paintCapsule does, then leaves an 8 gap before
        // it.
        return row.right() - QFontMetricsF(font).horizontalAdvance(*lines.capsule) - 20 - 8;
    }
    return row.right();
}

void paintTexts(QPainter& painter, const QRectF& texts, const PeekLines& lines) {
    const QFont subFont = sized(painter.font(), 11, Theme::bodyWeight);
    const QFontMetricsF subMetrics(subFont);
    if (lines.headlineIsCountdown) {
        const QFont figure = sized(painter.font(), 20, Theme::figureWeight);
        const QFont unit = sized(painter.font(), 12, Theme::bodyWeight);
        const QFontMetricsF figureMetrics(figure);
        const double blockHeight = figureMetrics.height() + 2 + subMetrics.height();
        // The figure and the subline form one block centred vertically in the 42-high row; the
        // baseline is the block's top plus the figure's ascent.
        const double baseline = texts.center().y() - blockHeight / 2 + figureMetrics.ascent();
        const QPainterPath countdown =
            textPath(figure, QPointF(texts.x(), baseline), lines.headline);
        Glow::paint(painter, countdown, glow(), 6);
        painter.fillPath(countdown, accent());
        painter.setFont(unit);
        painter.setPen(islandInk(0.62));
        // The unit word sits 5 after the countdown on the same baseline and is not elided.
        painter.drawText(
            QPointF(texts.x() + figureMetrics.horizontalAdvance(lines.headline) + 5, baseline),
            QCoreApplication::translate("IslandPeek", "left"));
        painter.setFont(subFont);
        // The subline starts 2 below the figure's descent and is elided to the texts' width.
        painter.drawText(QRectF(texts.x(), baseline + figureMetrics.descent() + 2, texts.width(),
                                subMetrics.height()),
                         Qt::AlignLeft | Qt::AlignTop,
                         subMetrics.elidedText(lines.subline, Qt::ElideRight, texts.width()));
        return;
    }
    const QFont title = sized(painter.font(), 15, Theme::titleWeight);
    const QFontMetricsF titleMetrics(title);
    const bool hasSubline = !lines.subline.isEmpty();
    // Without a subline the title alone is centred in the row.
    const double blockHeight = titleMetrics.height() + (hasSubline ? 2 + subMetrics.height() : 0);
    const double top = texts.center().y() - blockHeight / 2;
    painter.setFont(title);
    painter.setPen(islandInk());
    painter.drawText(QRectF(texts.x(), top, texts.width(), titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignTop,
                     titleMetrics.elidedText(lines.headline, Qt::ElideRight, texts.width()));
    if (hasSubline) {
        painter.setFont(subFont);
        painter.setPen(islandInk(0.62));
        painter.drawText(
            QRectF(texts.x(), top + titleMetrics.height() + 2, texts.width(), subMetrics.height()),
            Qt::AlignLeft | Qt::AlignTop,
            subMetrics.elidedText(lines.subline, Qt::ElideRight, texts.width()));
    }
}

void paintSmartLine(QPainter& painter, const QRectF& row, const PeekLines::SmartLine& line) {
    const QRectF inner = row.adjusted(4, 0, 0, 0);
    // The icon is a 10-point square 4 in from the row's start; the text begins 6 after it.
    const QRectF icon(inner.x(), inner.center().y() - 5, 10, 10);
    Symbols::paint(painter, line.warning ? Symbol::warningTriangle : Symbol::fourPointedStar, icon,
                   accent());
    const QFont font = sized(painter.font(), 11, Theme::bodyWeight);
    const QRectF text = inner.adjusted(10 + 6, 0, 0, 0);
    painter.setFont(font);
    painter.setPen(islandInk(0.8));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(line.text, Qt::ElideRight, text.width()));
}

} // namespace

QRectF PeekCardPainter::orbFrame(const QRectF& island, double topInset) {
    return {contentRect(island).x(), mainRowTop(island, topInset), kOrbFrame, kOrbFrame};
}

void PeekCardPainter::paint(QPainter& painter, const QRectF& island, double topInset,
                            const PeekLines& lines) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF content = contentRect(island);
    paintBand(painter, content, topInset, lines);

    const QRectF row(content.x(), mainRowTop(island, topInset), content.width(), kOrbFrame);
    const double textRight = paintTrailing(painter, row, lines);
    // The texts start 12 after the orb frame. Their width is clamped at 0 when the trailing
    // element leaves less room than that.
    const double textLeft = row.x() + kOrbFrame + 12;
    paintTexts(painter, QRectF(textLeft, row.y(), std::max(0.0, textRight - textLeft), kOrbFrame),
               lines);

    if (lines.smartLine) {
        // The smart line is 18 high and 10 below the main row. With a 32 inset the row ends at 82,
        // so the line runs from 92 to 110 inside a peek 134 high.
        const QRectF smart(content.x(), row.bottom() + kSpacing, content.width(), 18);
        paintSmartLine(painter, smart, *lines.smartLine);
    }
    painter.restore();
}

} // namespace wyndlark::ui
