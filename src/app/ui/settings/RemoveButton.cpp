/*
 * Sets up and paints the fixed-size remove button, drawing its crossed circle in the secondary
 * text colour of the look in effect at each paint.
 */
#include "app/ui/settings/RemoveButton.h"

#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/components/Symbols.h"

#include <QPainter>

namespace wyndlark::ui {

RemoveButton::RemoveButton(QWidget* parent)
    : QToolButton(parent) {
    setFixedSize(28, 28);
    setToolTip(QStringLiteral("Remove"));
    setAccessibleName(QStringLiteral("Remove"));
    setCursor(Qt::PointingHandCursor);
}

void RemoveButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = Theme::textSecondary.resolve(LookEnvironment::lookOf(*this).appearance);
    // A 15 by 15 symbol at 6.5 is centred in 28: 6.5 + 15 + 6.5 = 28.
    Symbols::paint(painter, Symbol::crossInCircle, QRectF(6.5, 6.5, 15, 15), colour);
}

} // namespace wyndlark::ui
