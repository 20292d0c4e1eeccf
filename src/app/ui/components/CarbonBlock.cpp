/*
 * Paints a rounded dark panel with a hairline edge. It forces the dark appearance on itself so
 * that widgets placed inside it resolve their colours as dark.
 */
#include "app/ui/components/CarbonBlock.h"

#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Shapes.h"
#include "app/ui/brand/Theme.h"

#include <QPainter>

namespace wyndlark::ui {

CarbonBlock::CarbonBlock(double radius, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius) {
    LookEnvironment::forceAppearance(*this, Appearance::dark);
}

void CarbonBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF whole(rect());
    painter.fillPath(Shapes::rounded(whole, m_radius),
                     Theme::carbonBlock.resolve(Appearance::dark));
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.08f), 0.5));
    painter.setBrush(Qt::NoBrush);
    // The 0.5 pen is centred on a rectangle inset by 0.25, so the stroke ends flush with the
    // widget's edge. Its radius shrinks by the same amount to follow the fill's curve.
    painter.drawRoundedRect(whole.adjusted(0.25, 0.25, -0.25, -0.25), m_radius - 0.25,
                            m_radius - 0.25);
}

} // namespace wyndlark::ui
