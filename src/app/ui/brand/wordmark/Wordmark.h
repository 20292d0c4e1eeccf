#pragma once

#include <QWidget>

namespace wyndlark::ui {

// The product's name drawn from its letterforms at a given height: the plain group in the text
// colour, the accent group in lime with a glow and, in the light appearance only, on a carbon
// block; the frame is the same size in both. One element, "Wyndlark", to assistive technologies.
// Main thread only.
class Wordmark final : public QWidget {
    Q_OBJECT

public:
    // `height` is the plain group's height in points.
    explicit Wordmark(double height, QWidget* parent = nullptr);

    // Points per wordmark unit: the height over 971.
    [[nodiscard]] double scale() const;
    // The frame: `fullBounds` at the scale.
    [[nodiscard]] QSizeF frame() const;
    // The accent group's glow: 0.12 × the height, at least 2.
    [[nodiscard]] static double glowRadius(double height);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_height;
};

} // namespace wyndlark::ui
