/*
 * Paints the wordmark at a fixed height by scaling the wordmark geometry by the height over the
 * reference height. The frame and the size hint come from the same scale, so layout and painting
 * agree. Painting goes in layers: the block in the light appearance, then the plain group, then
 * the accent group's glow, then its fill.
 */
#include "app/ui/brand/wordmark/Wordmark.h"

#include "app/ui/brand/Glow.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Shapes.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/brand/wordmark/WordmarkGeometry.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace wyndlark::ui {

namespace {

// In wordmark units, scaled by k along with the block.
constexpr double kBlockRadius = 120;

} // namespace

Wordmark::Wordmark(double height, QWidget* parent)
    : QWidget(parent)
    , m_height(height) {
    setAccessibleName(QStringLiteral("Wyndlark"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// For example, a height of 48 gives 48 / 971 ≈ 0.049 points per unit.
double Wordmark::scale() const {
    return m_height / WordmarkGeometry::kReferenceHeight;
}

QSizeF Wordmark::frame() const {
    return WordmarkGeometry::fullBounds().size() * scale();
}

double Wordmark::glowRadius(double height) {
    return std::max(0.12 * height, 2.0);
}

QSize Wordmark::sizeHint() const {
    const QSizeF size = frame();
    // Rounded up so the whole frame fits in whole pixels.
    return QSize(static_cast<int>(std::ceil(size.width())),
                 static_cast<int>(std::ceil(size.height())));
}

void Wordmark::paintEvent(QPaintEvent*) {
    const Appearance appearance = LookEnvironment::lookOf(*this).appearance;
    const double k = scale();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (appearance == Appearance::light) {
        const QRectF& block = WordmarkGeometry::block();
        const QRectF& full = WordmarkGeometry::fullBounds();
        const QRectF placed((block.x() - full.x()) * k, (block.y() - full.y()) * k,
                            block.width() * k, block.height() * k);
        painter.fillPath(Shapes::rounded(placed, kBlockRadius * k),
                         Theme::carbonBlock.resolve(appearance));
    }
    // The plain group is drawn before the accent group, so where they meet the accent group lies
    // on top.
    painter.fillPath(WordmarkGeometry::path(false, k), Theme::text.resolve(appearance));
    const QPainterPath lime = WordmarkGeometry::path(true, k);
    // The glow goes down before the lime fill so that the fill covers its inner part.
    Glow::paint(painter, lime, Theme::glow.resolve(appearance), glowRadius(m_height));
    painter.fillPath(lime, Theme::accent.resolve(appearance));
}

} // namespace wyndlark::ui
