/*
 * Holds the glyph outlines as path data and turns them into placed, scaled paths. `placed` parses
 * each glyph of one group afresh and flips it into wordmark space at its x. `block` and
 * `fullBounds` derive their rectangles from `placed` once and keep them. `path` maps a group from
 * wordmark space into view space by scale and origin, measured from `fullBounds`.
 */
#include "app/ui/brand/wordmark/WordmarkGeometry.h"

#include "app/ui/brand/wordmark/SVGPath.h"

#include <QTransform>
#include <array>
#include <cmath>

namespace wyndlark::ui {

namespace {

// Our own geometric sans: strokes 110 wide, x-height 520, bowls overshooting to 535 and −15.
// "Wynd" in the plain group; "lark" and two sparks, large and small, in the accent group.
constexpr std::array kGlyphs = {
    // W
    WordmarkGeometry::Glyph{0, false,
                            u"M 0 750 L 110 750 L 250 170 L 395 750 L 505 750 L 650 170 L 790 750 "
                            u"L 900 750 L 710 0 L 600 0 L 450 560 L 300 0 L 190 0 Z"},
    // y
    WordmarkGeometry::Glyph{
        940, false,
        u"M 0 520 L 115 520 L 262 150 L 405 520 L 520 520 L 200 -221 L 85 -221 L 205 60 Z"},
    // n
    WordmarkGeometry::Glyph{1500, false,
                            u"M 0 0 V 520 H 110 V 455 C 150 505 210 535 280 535 C 400 535 480 460 "
                            u"480 330 V 0 H 370 V 320 C 370 395 330 430 265 430 C 180 430 110 370 "
                            u"110 300 V 0 Z"},
    // d: the bowl and its stem, then the counter the other way round
    WordmarkGeometry::Glyph{2020, false,
                            u"M 520 750 H 410 V 455 C 375 505 320 535 250 535 C 105 535 0 420 0 "
                            u"260 C 0 100 105 -15 250 -15 C 320 -15 375 15 410 65 V 0 H 520 Z\n"
                            u"M 256 425 C 335 425 400 350 400 260 C 400 170 335 95 256 95 C 177 95 "
                            u"112 170 112 260 C 112 350 177 425 256 425 Z"},
    // l
    WordmarkGeometry::Glyph{2800, true, u"M 0 0 V 750 H 110 V 0 Z"},
    // a: single-storey, its counter against its bowl
    WordmarkGeometry::Glyph{2960, true,
                            u"M 480 520 H 370 V 455 C 335 505 285 535 225 535 C 95 535 0 420 0 260 "
                            u"C 0 100 95 -15 225 -15 C 285 -15 335 15 370 65 V 0 H 480 Z\n"
                            u"M 228 425 C 302 425 360 350 360 260 C 360 170 302 95 228 95 C 155 95 "
                            u"110 170 110 260 C 110 350 155 425 228 425 Z"},
    // r
    WordmarkGeometry::Glyph{3490, true,
                            u"M 0 0 V 520 H 110 V 440 C 150 500 210 535 290 535 H 320 V 425 H 285 "
                            u"C 180 425 110 365 110 270 V 0 Z"},
    // k
    WordmarkGeometry::Glyph{3850, true,
                            u"M 0 0 V 750 H 110 V 300 L 330 520 H 470 L 245 300 L 490 0 H 350 "
                            u"L 170 225 L 110 165 V 0 Z"},
    // the large spark: four points joined by curves pinched towards its centre
    WordmarkGeometry::Glyph{4370, true,
                            u"M 150 750 C 160 650 170 630 300 600 C 170 570 160 550 150 450 "
                            u"C 140 550 130 570 0 600 C 130 630 140 650 150 750 Z"},
    // the small spark
    WordmarkGeometry::Glyph{4650, true,
                            u"M 60 390 C 64 350 68 342 120 330 C 68 318 64 310 60 270 "
                            u"C 56 310 52 318 0 330 C 52 342 56 350 60 390 Z"},
};

// Parses every glyph of the group to measure it; used only to seed the kept rectangles.
QRectF groupBounds(bool lime) {
    return WordmarkGeometry::placed(lime).boundingRect();
}

} // namespace

std::span<const WordmarkGeometry::Glyph> WordmarkGeometry::glyphs() {
    // A view over the static array, valid for the program's lifetime.
    return kGlyphs;
}

QPainterPath WordmarkGeometry::placed(bool lime) {
    QPainterPath group;
    group.setFillRule(Qt::WindingFill);
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.lime == lime) {
            // Maps (px, py) to (glyph.x + px, 750 − py): W's point (0, 750) lands on (0, 0), and
            // y's descender −221 lands on 971, the reference height.
            const QTransform place(1, 0, 0, -1, glyph.x, kCapLine);
            // Parsed on every call; nothing here is kept between calls.
            group.addPath(place.map(SVGPath::parse(glyph.path)));
        }
    }
    return group;
}

const QRectF& WordmarkGeometry::block() {
    // A function-local static, initialised once on first use, after which the same reference is
    // returned; the accent group spans y 0…765, so the block spans −150…915.
    static const QRectF block =
        groupBounds(true).adjusted(-kBlockMargin, -kBlockMargin, kBlockMargin, kBlockMargin);
    return block;
}

const QRectF& WordmarkGeometry::fullBounds() {
    // Built on `block`, so the plain group's 0…971 and the block's −150…915 give a full height of
    // 1121 from −150.
    static const QRectF full = groupBounds(false).united(block());
    return full;
}

QPainterPath WordmarkGeometry::path(bool lime, double scale, QPointF origin) {
    const QRectF& full = fullBounds();
    // The translation puts the top-left of `fullBounds` on `origin`: with full.y = −150 and scale
    // 0.05, wordmark y 0 lands 7.5 below origin.y.
    const QTransform toView(scale, 0, 0, scale, origin.x() - scale * full.x(),
                            origin.y() - scale * full.y());
    QPainterPath drawn = toView.map(placed(lime));
    // The non-zero rule keeps the counters of d and a open, since they run against their bowls.
    drawn.setFillRule(Qt::WindingFill);
    return drawn;
}

} // namespace wyndlark::ui
