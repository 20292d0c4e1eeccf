#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>

class QPainter;

namespace wyndlark::ui {

// Every shadow and halo of the views: the coverage of a shape, blurred, tinted and drawn behind
// what the caller paints next. The blur radius is read as twice the Gaussian's standard
// deviation, so a radius of 4 pt spreads the edge over about 6 pt either side.
class Glow {
public:
    Glow() = delete;

    // Paints the glow of `shape` (in the painter's coordinates, under its transform and pixel
    // ratio) in `colour`, whose opacity scales the coverage, moved by `offset`. A clear colour or a
    // shape that covers nothing paints nothing. The blurs of the shapes painted last on the
    // calling thread are kept, so repainting one (each frame of an animation near it) blurs
    // nothing again.
    static void paint(QPainter& painter, const QPainterPath& shape, const QColor& colour,
                      double radius, QPointF offset = {});

    // Blurs the coverage `mask` (Format_Alpha8) with a Gaussian of standard deviation `sigma`
    // pixels, in place.
    static void blur(QImage& mask, double sigma);
};

} // namespace wyndlark::ui
