/*
 * Paints a 7-point disc centred in a fixed 15-point widget. The disc is filled with the accent
 * colour and glows while active, and takes the idle colour otherwise. A half-point hairline rim
 * goes over it. Colours are resolved against the widget's current appearance on every paint.
 */
#include "app/ui/components/StatusDot.h"

#include "app/ui/brand/Glow.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace wyndlark::ui {

StatusDot::StatusDot(QWidget* parent)
    : QWidget(parent) {
    setFixedSize(15, 15);
}

void StatusDot::setActive(bool active) {
    // Repaints only when the state actually changes.
    if (active != m_active) {
        m_active = active;
        update();
    }
}

void StatusDot::paintEvent(QPaintEvent*) {
    const Appearance appearance = LookEnvironment::lookOf(*this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 4-point margin on each side of the 7-point disc fills the 15-point square: 4 + 7 + 4.
    const QRectF dot(4, 4, 7, 7);
    QPainterPath disc;
    disc.addEllipse(dot);
    if (m_active) {
        Glow::paint(painter, disc, Theme::glow.resolve(appearance), 4);
    }
    painter.fillPath(disc, (m_active ? Theme::accent : Theme::idleStatus).resolve(appearance));
    painter.setPen(QPen(Theme::hairline.resolve(appearance), 0.5));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen width so the 0.5-point stroke lies within the disc's edge.
    painter.drawEllipse(dot.adjusted(0.25, 0.25, -0.25, -0.25));
}

} // namespace wyndlark::ui
