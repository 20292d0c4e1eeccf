#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace wyndlark::ui {

// The system symbols the views name, as our own vector drawings.
enum class Symbol {
    warningTriangle,
    cross,
    crossInCircle,
    checkMark,
    fourPointedStar,
    chevron,
    gear,
    // A crescent with z's: the agents may sleep.
    sleepingMoon,
    slashedSpeaker,
    display,
    halfBattery,
};

// Draws the symbols: each is designed on a square of 24 units and scaled uniformly into the square
// centred in the rectangle it is given, its strokes turned into outlines, so that every symbol is
// one filled path (non-zero rule) that can glow like any other shape. Pure; any thread.
class Symbols {
public:
    Symbols() = delete;

    static constexpr Symbol kAll[] = {
        Symbol::warningTriangle, Symbol::cross,   Symbol::crossInCircle, Symbol::checkMark,
        Symbol::fourPointedStar, Symbol::chevron, Symbol::gear,          Symbol::sleepingMoon,
        Symbol::slashedSpeaker,  Symbol::display, Symbol::halfBattery,
    };

    [[nodiscard]] static QPainterPath path(Symbol symbol, const QRectF& rect);
    static void paint(QPainter& painter, Symbol symbol, const QRectF& rect, const QColor& colour);
};

} // namespace wyndlark::ui
