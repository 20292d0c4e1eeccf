/*
 * Checks the wordmark in three layers. SVGPath::parse turns path data into a QPainterPath.
 * WordmarkGeometry places ten glyphs in a 971-unit-tall reference space with a block around the
 * lime group, and Wordmark scales that geometry to a height in points. Parsed paths are compared
 * through describe's text form, glyph counters are probed by point tests and by drawing, and
 * screenshots use an instant animator in both appearances.
 */
#include "app/ui/brand/wordmark/Wordmark.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/brand/wordmark/SVGPath.h"
#include "app/ui/brand/wordmark/WordmarkGeometry.h"
#include "runtime/ManualClock.h"
#include "support/ui/Screenshot.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

// The path's elements as path data, a closing line included, so a table can show what was built;
// nothing for an empty path (which holds a move to the origin once its fill rule is set).
QString describe(const QPainterPath& path) {
    if (path.elementCount() <= 1 && path.currentPosition().isNull()) {
        return {};
    }
    QStringList parts;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // QString::arg prints whole numbers without a decimal point, which is why the tables read
        // "10 20" and "0.5 0.5".
        const QString point = QString("%1 %2").arg(e.x).arg(e.y);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            parts << "M " + point;
            break;
        case QPainterPath::LineToElement:
            parts << "L " + point;
            break;
        // A cubic is stored as a CurveToElement holding its first control point, then two
        // CurveToDataElement points, so a curve reads "C x1 y1 x2 y2 x y".
        case QPainterPath::CurveToElement:
            parts << "C " + point;
            break;
        case QPainterPath::CurveToDataElement:
            parts << point;
            break;
        }
    }
    return parts.join(' ');
}

TEST(SVGPathTest, ParsesTheGrammarAndStopsWhereItWouldNotMoveOn) {
    struct Case {
        const char* data;
        const char* path;
    };
    // Parsing keeps what it built and stops at the first thing it cannot use: a relative "l", a
    // "Q", a tab or carriage return, "#", or a malformed number such as "1x10" or "inf". A missing
    // coordinate reads as 0, extra pairs after M continue as lines, bare numbers begin with an
    // implied M, and Z adds a closing line back to the subpath's start.
    const std::vector<Case> cases = {
        {"", ""},
        {" ,\n, ", ""},
        {"M 10 20 30 40", "M 10 20 L 30 40"},
        {"M 10 20 H 50 V 70", "M 10 20 L 50 20 L 50 70"},
        {"10 20 30 40", "M 10 20 L 30 40"},
        {"M 0 0 C 1 2 3 4 5 6 7 8 9 10 11 12", "M 0 0 C 1 2 3 4 5 6 C 7 8 9 10 11 12"},
        {"M 0 0 L 10 10 l 5 5 L 20 20", "M 0 0 L 10 10"},
        {"M 1 1 Q 1 1 2 2", "M 1 1"},
        {"M 10 L 5 5", "M 10 0 L 5 5"},
        {"M 10 L", "M 10 0 L 0 0"},
        {"M 1 1\tL 5 5", "M 1 1"},
        {"M 1 1\rL 5 5", "M 1 1"},
        {"M 0 0 L 10 0 Z 5", "M 0 0 L 10 0 L 0 0"},
        {"M 0 0 L 4 0 z L 1 1", "M 0 0 L 4 0 L 0 0 M 0 0 L 1 1"},
        {"#", ""},
        {"M 1 2 #", "M 1 2"},
        {"-", ""},
        {"1e", "M 1 0"},
        {"M 10-20", "M 10 -20"},
        {"M .5.5", "M 0.5 0.5"},
        {"M 1e2 2E-1", "M 100 0.2"},
        {"M 1x10 5", "M 1 0"},
        {"M 1 inf 5", "M 1 0"},
        // After Z the point stays where the last line left it; drawing goes on from the start.
        {"M 0 0 L 10 0 L 10 10 Z H 5", "M 0 0 L 10 0 L 10 10 L 0 0 M 0 0 L 5 10"},
        {"M 0 0 L 10 0 L 10 10 Z V 3", "M 0 0 L 10 0 L 10 10 L 0 0 M 0 0 L 10 3"},
    };
    for (const auto& c : cases) {
        const QPainterPath path = SVGPath::parse(QString::fromUtf8(c.data));
        EXPECT_EQ(describe(path).toStdString(), c.path) << '"' << c.data << '"';
        // Every parsed path, empty ones included, uses the winding fill rule, so contours wound
        // against each other leave holes.
        EXPECT_EQ(path.fillRule(), Qt::WindingFill);
    }
}

TEST(WordmarkGeometryTest, ThePlainGroupSpansTheReferenceHeightAndCountersStayOpen) {
    // placed(false) gives the plain glyphs and placed(true) the lime ones, both in reference
    // units.
    const QRectF plain = WordmarkGeometry::placed(false).boundingRect();
    EXPECT_DOUBLE_EQ(plain.top(), 0);
    EXPECT_DOUBLE_EQ(plain.bottom(), 971);
    EXPECT_EQ(WordmarkGeometry::glyphs().size(), 10u);

    const QRectF lime = WordmarkGeometry::placed(true).boundingRect();
    // The block reaches 150 units beyond the lime glyphs on every side, and the full bounds take
    // in the plain glyphs and that block.
    EXPECT_EQ(WordmarkGeometry::block(), lime.adjusted(-150, -150, 150, 150));
    EXPECT_EQ(WordmarkGeometry::fullBounds(), plain.united(WordmarkGeometry::block()));

    // The counters of "d" (plain) and "a" (accent), and their bowls beside them.
    const QPainterPath plainPath = WordmarkGeometry::placed(false);
    const QPainterPath limePath = WordmarkGeometry::placed(true);
    // Each pair probes y 490 in reference units: one point inside a letter's counter, which must
    // stay outside the path, and one 50 units in from the letter's x, on its bowl.
    EXPECT_FALSE(plainPath.contains(QPointF(2020 + 256, 750 - 260)));
    EXPECT_TRUE(plainPath.contains(QPointF(2020 + 50, 750 - 260)));
    EXPECT_FALSE(limePath.contains(QPointF(2960 + 228, 750 - 260)));
    EXPECT_TRUE(limePath.contains(QPointF(2960 + 50, 750 - 260)));

    // Drawn, too: a counter pixel stays clear.
    const double k = 40 / 971.0;
    QImage image(QSize(220, 60), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(WordmarkGeometry::path(true, k), Qt::black);
    painter.end();
    const QPointF counter =
        (QPointF(2960 + 228, 750 - 260) - WordmarkGeometry::fullBounds().topLeft()) * k;
    const QPointF bowl =
        (QPointF(2960 + 50, 750 - 260) - WordmarkGeometry::fullBounds().topLeft()) * k;
    // With antialiasing on, the counter pixel must still be fully clear and the bowl pixel fully
    // covered.
    EXPECT_EQ(image.pixelColor(counter.toPoint()).alpha(), 0);
    EXPECT_EQ(image.pixelColor(bowl.toPoint()).alpha(), 255);
}

TEST(WordmarkTest, ItsFrameFollowsItsHeightAndItsGlowHasAFloor) {
    for (const double height : {10.0, 20.0, 22.0}) {
        const Wordmark mark(height);
        // The width is the full bounds scaled by height / 971, so the letters' reference height
        // maps to the requested height.
        EXPECT_DOUBLE_EQ(mark.frame().width(),
                         height * WordmarkGeometry::fullBounds().width() / 971);
        EXPECT_GT(mark.frame().height(), height) << "the block reaches above the letters";
        EXPECT_EQ(mark.accessibleName(), "Wyndlark");
    }
    // At 10 the glow radius holds at its floor of 2; at 20 it has risen above it, to 2.4.
    EXPECT_DOUBLE_EQ(Wordmark::glowRadius(10), 2);
    EXPECT_DOUBLE_EQ(Wordmark::glowRadius(20), 2.4);
}

TEST(WordmarkTest, Screenshots) {
    runtime::ManualClock clock;
    // A manual clock with instant pacing lets any animation finish at once, so each screenshot
    // shows the final state.
    Animator animator(clock, Animator::Pace::instant);
    for (const bool dark : {false, true}) {
        LookEnvironment environment(Look{dark ? Appearance::dark : Appearance::light}, animator);
        for (const int height : {20, 22}) {
            Wordmark mark(height);
            environment.install(mark);
            const QString name = QString("height-%1-%2").arg(height).arg(dark ? "dark" : "light");
            const QImage image =
                testkit::saveScreenshot(mark, "wordmark", name, testkit::windowBackdrop(dark));
            ASSERT_FALSE(image.isNull());
            // Screenshots come out at twice the size hint in both appearances.
            EXPECT_EQ(image.size(), mark.sizeHint() * 2) << "the same frame in both schemes";
            // Inside the block, above its first letter and clear of its glow: carbon in light, the
            // window in dark.
            const QRectF block =
                WordmarkGeometry::block().translated(-WordmarkGeometry::fullBounds().topLeft());
            // Moving 150 across passes the block's padding to the first lime letter's left edge,
            // and 20 down stays in the padding above it. height / 971 turns units into points, and
            // × 2 into screenshot pixels.
            const QPoint inBlock =
                ((block.topLeft() + QPointF(150, 20)) * (height / 971.0) * 2).toPoint();
            const int fromBackdrop =
                std::abs(image.pixelColor(inBlock).red() - testkit::windowBackdrop(dark).red());
            // Only the red channel is compared. Within 8 of the backdrop means the window shows
            // through the block, which must happen in dark and not in light.
            EXPECT_EQ(fromBackdrop < 8, dark) << name.toStdString();
        }
    }
}

} // namespace
} // namespace wyndlark::ui
