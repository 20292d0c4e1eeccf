/*
 * Builds each symbol as a QPainterPath on a 24-unit square, then places it in the caller's
 * rectangle. Strokes become filled outlines through QPainterPathStroker, so each symbol can be
 * filled with one colour. design picks the drawing for the enum value, path scales and centres it,
 * and paint fills it with antialiasing, restoring the painter afterwards. Holes come either from
 * reversed subpaths under the winding rule or from path subtraction.
 */
#include "app/ui/components/Symbols.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace wyndlark::ui {

namespace {

constexpr double kStroke = 2.0;

// Returns the area a stroke of the given width would cover, with round joins and by default round
// caps, so callers add it to a path as a shape rather than draw it as a line.
QPainterPath stroked(const QPainterPath& line, double width = kStroke,
                     Qt::PenCapStyle cap = Qt::RoundCap) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line);
}

QPainterPath segment(double x1, double y1, double x2, double y2) {
    QPainterPath line;
    line.moveTo(x1, y1);
    line.lineTo(x2, y2);
    return line;
}

QPainterPath circle(double cx, double cy, double r) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

// A ring with a hole wound against its outside, so it fills with the non-zero rule.
QPainterPath ring(double cx, double cy, double outer, double inner) {
    // Example: ring(12, 12, 10.5, 8.5) is a band 2 units wide. Reversing the inner circle makes
    // the winding numbers cancel inside it, which keeps the hole open under the WindingFill that
    // path() sets.
    QPainterPath path = circle(cx, cy, outer);
    path.addPath(circle(cx, cy, inner).toReversed());
    return path;
}

QPainterPath warningTriangle() {
    QPainterPath outline;
    outline.moveTo(12, 3);
    outline.lineTo(22, 20.5);
    outline.lineTo(2, 20.5);
    outline.closeSubpath();
    // The triangle outline is stroked, not filled; the stroked stem and a filled dot form the
    // exclamation mark inside it.
    QPainterPath path = stroked(outline);
    path.addPath(stroked(segment(12, 9, 12, 14)));
    path.addPath(circle(12, 17.3, 1.2));
    return path;
}

QPainterPath cross(double inset) {
    // Two diagonals inset from every corner. The plain cross uses inset 5; the one in the circle
    // uses 8, so its ends at about 5.7 units from the centre, plus the 1-unit half stroke, stay
    // inside the 8.5 hole.
    QPainterPath path = stroked(segment(inset, inset, 24 - inset, 24 - inset));
    path.addPath(stroked(segment(24 - inset, inset, inset, 24 - inset)));
    return path;
}

QPainterPath crossInCircle() {
    QPainterPath path = ring(12, 12, 10.5, 8.5);
    path.addPath(cross(8));
    return path;
}

QPainterPath checkMark() {
    QPainterPath line;
    line.moveTo(4, 12.5);
    line.lineTo(9.5, 18);
    line.lineTo(20, 6);
    return stroked(line, 2.4);
}

QPainterPath fourPointedStar() {
    // Four points joined by curves that pinch towards the centre.
    QPainterPath path;
    path.moveTo(12, 1);
    // Each quadratic runs from tip to tip with its control point 1.2 units off the centre on both
    // axes, which pulls every side in close to the middle.
    path.quadTo(13.2, 10.8, 23, 12);
    path.quadTo(13.2, 13.2, 12, 23);
    path.quadTo(10.8, 13.2, 1, 12);
    path.quadTo(10.8, 10.8, 12, 1);
    path.closeSubpath();
    return path;
}

QPainterPath chevron() {
    QPainterPath line;
    line.moveTo(9, 5);
    line.lineTo(16, 12);
    line.lineTo(9, 19);
    return stroked(line, 2.2);
}

QPainterPath gear() {
    // Eight teeth around a rim, traced as one polygon, with a round hole traced the other way.
    constexpr int kTeeth = 8;
    constexpr double kOuter = 10.5;
    constexpr double kRoot = 8;
    constexpr double kHole = 3.5;
    // step is 45 degrees. A tooth's points sit at ±0.45 and ±0.27 of a step (the offsets times
    // 0.9), so the root points of neighbouring teeth lie 0.1 step (4.5 degrees) apart.
    const double step = 2 * std::numbers::pi / kTeeth;
    QPolygonF rim;
    for (int tooth = 0; tooth < kTeeth; ++tooth) {
        const double a = tooth * step;
        // Root, flank up, tip, flank down: the tip is narrower than the gap between teeth.
        for (const auto& [offset, radius] : {std::pair{-0.5, kRoot}, std::pair{-0.3, kOuter},
                                             std::pair{0.3, kOuter}, std::pair{0.5, kRoot}}) {
            rim << QPointF(12 + radius * std::sin(a + offset * step * 0.9),
                           12 - radius * std::cos(a + offset * step * 0.9));
        }
    }
    QPolygonF hole;
    constexpr int kHoleSteps = 32;
    // The hole's angle decreases from i = 32 down to 1, the opposite direction to the rim's rising
    // angles, so under the winding rule it stays unfilled.
    for (int i = kHoleSteps; i > 0; --i) {
        const double a = 2 * std::numbers::pi * i / kHoleSteps;
        hole << QPointF(12 + kHole * std::sin(a), 12 - kHole * std::cos(a));
    }
    QPainterPath path;
    path.addPolygon(rim);
    path.closeSubpath();
    path.addPolygon(hole);
    path.closeSubpath();
    return path;
}

// Traces a z: the top edge left to right, a diagonal back to the bottom left, then the bottom
// edge.
QPainterPath zigzag(double left, double top, double size, double width) {
    QPainterPath line;
    line.moveTo(left, top);
    line.lineTo(left + size, top);
    line.lineTo(left, top + size);
    line.lineTo(left + size, top + size);
    return stroked(line, width, Qt::RoundCap);
}

QPainterPath sleepingMoon() {
    // A crescent low on the left, with a large and a small z rising from its hollow.
    QPainterPath path = circle(11, 13.5, 9).subtracted(circle(16, 9, 7));
    // The larger z is 6 units wide at the top right; the smaller, 3 units wide, sits further left
    // and slightly higher.
    path.addPath(zigzag(15.5, 2, 6, 1.8));
    path.addPath(zigzag(10, 0.8, 3, 1.5));
    return path;
}

QPainterPath slashedSpeaker() {
    QPainterPath body;
    body.moveTo(2.5, 9);
    body.lineTo(6.5, 9);
    body.lineTo(11.5, 4.5);
    body.lineTo(11.5, 19.5);
    body.lineTo(6.5, 15);
    body.lineTo(2.5, 15);
    body.closeSubpath();
    QPainterPath wave;
    // arcMoveTo starts at 45 degrees on the circle of radius 6 centred at (15, 12). The sweep of
    // -90 runs clockwise to -45, past 0, so the wave bulges to the right beside the speaker.
    wave.arcMoveTo(QRectF(9, 6, 12, 12), 45);
    wave.arcTo(QRectF(9, 6, 12, 12), 45, -90);
    QPainterPath drawn = body;
    // The body is both filled and stroked 1.2 wide, so it grows by 0.6 and its corners come out
    // rounded.
    drawn.addPath(stroked(body, 1.2));
    drawn.addPath(stroked(wave, 1.8));
    // The slash runs through a gap of its own, so that it reads as crossing the speaker out.
    const QPainterPath slash = segment(3, 3, 21, 21);
    // Cutting away a 4.2-wide stroke and then adding a 1.8-wide one leaves a clear gap of 1.2
    // units on each side of the slash.
    QPainterPath path = drawn.subtracted(stroked(slash, 4.2));
    path.addPath(stroked(slash, 1.8));
    return path;
}

QPainterPath display() {
    QPainterPath screen;
    screen.addRoundedRect(QRectF(2.5, 4, 19, 12.5), 1.5, 1.5);
    // The screen outline, the stand and the base are all stroked 1.8 units wide.
    QPainterPath path = stroked(screen, 1.8);
    path.addPath(stroked(segment(12, 16.5, 12, 19.5), 1.8));
    path.addPath(stroked(segment(8, 20, 16, 20), 1.8));
    return path;
}

QPainterPath halfBattery() {
    QPainterPath shell;
    shell.addRoundedRect(QRectF(1.5, 7, 18.5, 10), 2.5, 2.5);
    // The shell is stroked while the terminal and the charge bar are filled shapes added inside
    // and beside it.
    QPainterPath path = stroked(shell, 1.6);
    QPainterPath terminal;
    terminal.addRoundedRect(QRectF(21, 10, 1.8, 4), 0.8, 0.8);
    path.addPath(terminal);
    QPainterPath charge;
    charge.addRoundedRect(QRectF(3.6, 9.1, 7.2, 5.8), 1, 1);
    path.addPath(charge);
    return path;
}

QPainterPath design(Symbol symbol) {
    switch (symbol) {
    case Symbol::warningTriangle:
        return warningTriangle();
    case Symbol::cross:
        return cross(5);
    case Symbol::crossInCircle:
        return crossInCircle();
    case Symbol::checkMark:
        return checkMark();
    case Symbol::fourPointedStar:
        return fourPointedStar();
    case Symbol::chevron:
        return chevron();
    case Symbol::gear:
        return gear();
    case Symbol::sleepingMoon:
        return sleepingMoon();
    case Symbol::slashedSpeaker:
        return slashedSpeaker();
    case Symbol::display:
        return display();
    case Symbol::halfBattery:
        return halfBattery();
    }
    // Reached only for a value outside the enumerators; the empty path draws nothing.
    return {};
}

} // namespace

QPainterPath Symbols::path(Symbol symbol, const QRectF& rect) {
    // Only the shorter side counts, so a wide rectangle gets a centred square. For 48 x 30 at (0,
    // 0), side is 30, scale is 1.25 and origin is (9, 0).
    const double side = std::min(rect.width(), rect.height());
    // Written as a negated test so that zero, negative and NaN sizes all give an empty path.
    if (!(side > 0)) {
        return {};
    }
    const double scale = side / 24;
    const QPointF origin = rect.center() - QPointF(side / 2, side / 2);
    QPainterPath placed =
        QTransform(scale, 0, 0, scale, origin.x(), origin.y()).map(design(symbol));
    // The winding rule keeps reversed holes open, while overlapping stroke outlines, such as those
    // at a polyline's joins, still fill solid.
    placed.setFillRule(Qt::WindingFill);
    return placed;
}

void Symbols::paint(QPainter& painter, Symbol symbol, const QRectF& rect, const QColor& colour) {
    // save and restore stop the antialiasing hint from leaking into the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path(symbol, rect), colour);
    painter.restore();
}

} // namespace wyndlark::ui
