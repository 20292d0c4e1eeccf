#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QStringView>
#include <span>

namespace wyndlark::ui {

// The wordmark's letterforms and where they sit. Each glyph is an outline in path data, y up, on a
// cap line of 750 and a descender of −221; placed in wordmark space (y down) at its position, a
// point (px, py) lands on (x + px, 750 − py), so the plain group spans exactly 0…971 from its top.
// Inner contours run against their outer ones, for the non-zero rule. Pure; any thread.
class WordmarkGeometry {
public:
    WordmarkGeometry() = delete;

    struct Glyph {
        double x;
        bool lime; // the accent group, else the plain one
        QStringView path;
    };

    static constexpr double kCapLine = 750;
    static constexpr double kReferenceHeight = 971;
    static constexpr double kBlockMargin = 150;

    [[nodiscard]] static std::span<const Glyph> glyphs();
    // The accent group's bounds, grown by 150 on every side.
    [[nodiscard]] static const QRectF& block();
    // The plain group's bounds united with `block`.
    [[nodiscard]] static const QRectF& fullBounds();

    // One group's outlines, parsed afresh, scaled by `scale` (points per wordmark unit) so that
    // the top-left corner of `fullBounds` falls on `origin`.
    [[nodiscard]] static QPainterPath path(bool lime, double scale, QPointF origin = {});
    // One group's outlines placed in wordmark space.
    [[nodiscard]] static QPainterPath placed(bool lime);
};

} // namespace wyndlark::ui
