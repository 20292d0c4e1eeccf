#include "app/ui/brand/Glow.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

// A 40 × 40 pt square at (30, 30) glowing in a 100 × 100 pt image drawn at pixel ratio 2.
QImage glowOfSquare(double radius, QColor colour, QPointF offset = {}, double scale = 1) {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    QPainterPath square;
    square.addRect(30 / scale, 30 / scale, 40 / scale, 40 / scale);
    Glow::paint(painter, square, colour, radius, offset);
    return image;
}

// Opacity at a point given in points.
double alphaAt(const QImage& image, double x, double y) {
    return image.pixelColor(static_cast<int>(x * 2), static_cast<int>(y * 2)).alphaF();
}

TEST(GlowTest, TheCoverageIsBlurredByTheRadiusAndTinted) {
    const QColor lime(231, 255, 81, 140);
    const QImage glow = glowOfSquare(4, lime);
    EXPECT_NEAR(alphaAt(glow, 50, 50), lime.alphaF(), 0.01) << "full coverage inside";
    EXPECT_NEAR(alphaAt(glow, 70, 50), lime.alphaF() / 2, 0.05) << "half at the edge";
    EXPECT_GT(alphaAt(glow, 72, 50), 0.05) << "it spreads past the edge";
    EXPECT_EQ(alphaAt(glow, 78, 50), 0) << "three deviations (radius 4: 6 pt) out it is gone";
    const QColor centre = glow.pixelColor(100, 100);
    EXPECT_NEAR(centre.redF(), 231 / 255.0, 0.01) << "tinted with the colour";

    const QImage wider = glowOfSquare(8, lime);
    EXPECT_GT(alphaAt(wider, 76, 50), 0.01) << "a larger radius reaches further";
    const QImage scaled = glowOfSquare(4, lime, {}, 2);
    EXPECT_GT(alphaAt(scaled, 76, 50), 0.01) << "the radius grows with the painter's scale";

    const QImage moved = glowOfSquare(1.5, lime, {0, 10});
    EXPECT_EQ(alphaAt(moved, 50, 28), 0);
    EXPECT_NEAR(alphaAt(moved, 50, 78), lime.alphaF(), 0.01) << "moved down by the offset";

    const QImage clear = glowOfSquare(4, Qt::transparent);
    EXPECT_EQ(alphaAt(clear, 50, 50), 0);
}

// A shape painted again, as each frame of an animation paints it, takes the colour it is painted
// in now, not the one its kept blur was first tinted with.
TEST(GlowTest, AShapePaintedAgainTakesItsNewColour) {
    const QColor lime(231, 255, 81, 140);
    const QColor shadow(0, 0, 0, 200);
    const QImage first = glowOfSquare(4, lime);
    const QImage again = glowOfSquare(4, shadow);
    EXPECT_NEAR(alphaAt(again, 50, 50), shadow.alphaF(), 0.01);
    EXPECT_NEAR(again.pixelColor(100, 100).redF(), 0, 0.01);
    EXPECT_NEAR(alphaAt(again, 70, 50), shadow.alphaF() / 2, 0.05) << "blurred as before";
    EXPECT_NEAR(alphaAt(glowOfSquare(4, lime), 70, 50), alphaAt(first, 70, 50), 0.001);
}

} // namespace
} // namespace wyndlark::ui
