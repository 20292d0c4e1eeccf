/*
 * Flips rectangles and points between Qt's y-down desktop and the y-up space anchored at the
 * primary screen's bottom left, using only the stored primary geometry.
 */
#include "app/ui/screens/ScreenSpace.h"

namespace wyndlark::ui {

// Both directions are the same reflection about the primary screen's bottom edge.
QRectF ScreenSpace::fromQt(const QRectF& rect) const {
    const double bottom = m_primary.y() + m_primary.height();
    // The new y is the distance from the primary's bottom to the rectangle's bottom: with the
    // primary at 0,0 1440x900, a rectangle at y 100 and 200 tall lands at y 600.
    return {rect.x() - m_primary.x(), bottom - (rect.y() + rect.height()), rect.width(),
            rect.height()};
}

QRectF ScreenSpace::toQt(const QRectF& rect) const {
    const double bottom = m_primary.y() + m_primary.height();
    return {rect.x() + m_primary.x(), bottom - (rect.y() + rect.height()), rect.width(),
            rect.height()};
}

QPointF ScreenSpace::fromQt(const QPointF& point) const {
    return {point.x() - m_primary.x(), m_primary.y() + m_primary.height() - point.y()};
}

QPointF ScreenSpace::toQt(const QPointF& point) const {
    return {point.x() + m_primary.x(), m_primary.y() + m_primary.height() - point.y()};
}

} // namespace wyndlark::ui
