/*
 * Draws a push button as a filled capsule with its title centred, sizes it from the title's font
 * metrics, and accepts clicks only inside the capsule. The constructor sets the font once, so
 * sizeHint and paintEvent measure and draw with the same font. paintEvent reads the appearance
 * from the look environment on each paint, so the colours follow it without any stored state.
 */
#include "app/ui/components/BrandButton.h"

#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Shapes.h"
#include "app/ui/brand/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace wyndlark::ui {

namespace {

// In points, which are the views' logical pixels.
constexpr int kFontSize = 13;
// Added to both sides of the title in sizeHint.
constexpr double kPadding = 14;
constexpr double kMinHeight = 28;

} // namespace

BrandButton::BrandButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
    QFont title = font();
    title.setPixelSize(kFontSize);
    title.setWeight(Theme::titleWeight);
    setFont(title);
    setCursor(Qt::PointingHandCursor);
}

QSize BrandButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 2 * kPadding)),
                 static_cast<int>(std::ceil(std::max(kMinHeight, metrics.height()))));
}

bool BrandButton::hitButton(const QPoint& position) const {
    return Shapes::capsule(QRectF(rect())).contains(QPointF(position));
}

void BrandButton::paintEvent(QPaintEvent*) {
    const Appearance appearance = LookEnvironment::lookOf(*this).appearance;
    const bool enabled = isEnabled();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The press transform is translate to the centre, scale, then translate back, so the shrunk
    // capsule stays centred instead of sliding toward the top-left corner.
    if (isDown()) {
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(0.97, 0.97);
        painter.translate(-centre);
        painter.setOpacity(0.8);
    }
    const QRectF whole(rect());
    painter.fillPath(Shapes::capsule(whole),
                     (enabled ? Theme::primaryFill : Theme::track).resolve(appearance));
    painter.setPen((enabled ? Theme::onPrimary : Theme::textSecondary).resolve(appearance));
    painter.setFont(font());
    painter.drawText(whole, Qt::AlignCenter, text());
}

} // namespace wyndlark::ui
