/*
 * Paints a rounded cell fill and a border whose width and colour follow the look's Increase
 * Contrast setting.
 */
#include "app/ui/components/PanelCell.h"

#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Shapes.h"
#include "app/ui/brand/Theme.h"

#include <QPainter>

namespace wyndlark::ui {

PanelCell::PanelCell(double radius, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius) {}

void PanelCell::paintEvent(QPaintEvent*) {
    const Look look = LookEnvironment::lookOf(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF whole(rect());
    painter.fillPath(Shapes::rounded(whole, m_radius), Theme::cellFill.resolve(look.appearance));
    const double width = look.increaseContrast ? 1.0 : 0.5;
    const QColor border = look.increaseContrast
                              ? Theme::text.withOpacity(0.5).resolve(look.appearance)
                              : Theme::hairline.resolve(look.appearance);
    painter.setPen(QPen(border, width));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen width, with the radius reduced to match, so the stroke lies inside the
    // cell and follows its corners: a 1 pt pen gives a 0.5 inset.
    painter.drawRoundedRect(whole.adjusted(width / 2, width / 2, -width / 2, -width / 2),
                            m_radius - width / 2, m_radius - width / 2);
}

} // namespace wyndlark::ui
