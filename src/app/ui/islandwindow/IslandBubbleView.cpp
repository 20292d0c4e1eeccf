/*
 * Paints a follower's bubble and turns pointer input on its disc into callbacks. setShown animates
 * m_appear toward 1 or 0, repainting at each step, and paintEvent fades and scales the disc by
 * that value. Hover goes through setHovering, which reports only changes, whether they come from
 * mouse moves, from leaving the widget or from pointerAt. Taps come from a left release inside the
 * disc or from press(), in both cases only while shown.
 */
#include "app/ui/islandwindow/IslandBubbleView.h"

#include "app/ui/brand/Glow.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/brand/mark/ZuvuGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace wyndlark::ui {

IslandBubbleView::IslandBubbleView(QWidget* parent)
    : QWidget(parent)
    , m_appear(QStringLiteral("appear"), 0, [this] { update(); }) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setAccessibleName(QString::fromLatin1(kLabel));
}

IslandBubbleView::~IslandBubbleView() = default;

void IslandBubbleView::setShown(bool shown) {
    // A repeated call returns before restarting the animation.
    if (shown == m_shown) {
        return;
    }
    m_shown = shown;
    if (!shown) {
        // Hidden, it reports nothing, not even the end of a hover: it hides because the island
        // opened or gave way, and the window has already counted the pointer off it. A report
        // now would reach the status item in the middle of that change of mode.
        m_hovering = false;
    }
    const bool reduced = LookEnvironment::lookOf(*this).reduceMotion;
    LookEnvironment::of(*this).animator().animate(
        m_appear, shown ? 1 : 0, reduced ? Motion::reduced() : Animation::spring(0.5, 0.7));
}

void IslandBubbleView::setDiameter(double diameter) {
    if (diameter != m_diameter) {
        m_diameter = diameter;
        update();
    }
}

QRectF IslandBubbleView::discRect() const {
    // Centred in the view: a 26 diameter in a 40 by 40 view gives (7, 7, 26, 26).
    return {(width() - m_diameter) / 2, (height() - m_diameter) / 2, m_diameter, m_diameter};
}

QRegion IslandBubbleView::disc() const {
    // toAlignedRect rounds outward to whole pixels, so the region may be a little larger than
    // discRect.
    return {discRect().toAlignedRect(), QRegion::Ellipse};
}

void IslandBubbleView::paintEvent(QPaintEvent*) {
    // Clamped for the opacity; a value at or below 0 paints nothing.
    const double appear = std::clamp(m_appear.value(), 0.0, 1.0);
    if (appear <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(appear);
    const QRectF circle = discRect();
    if (!LookEnvironment::lookOf(*this).reduceMotion) {
        // Scales in from 0.4, anchored at its left edge.
        const double scale = 0.4 + 0.6 * m_appear.value();
        // Translating there, scaling and translating back keeps the left edge's midpoint fixed.
        painter.translate(circle.left(), circle.center().y());
        painter.scale(scale, scale);
        painter.translate(-circle.left(), -circle.center().y());
    }
    QPainterPath shape;
    shape.addEllipse(circle);
    // A soft shadow under the disc, shifted 2 down.
    Glow::paint(painter, shape, QColor(0, 0, 0, 77), 4, QPointF(0, 2));
    painter.fillPath(shape, Qt::black);
    // The mark sits in the disc inset by a fifth of the diameter on each side; a 26 disc leaves a
    // 15.6 square.
    const double inset = m_diameter * 0.2;
    const QPainterPath mark = ZuvuGeometry::path(circle.adjusted(inset, inset, -inset, -inset));
    // Both colours resolve for the dark appearance, to suit the black disc.
    Glow::paint(painter, mark, Theme::glow.resolve(Appearance::dark), 3);
    painter.fillPath(mark, Theme::accent.resolve(Appearance::dark));
}

void IslandBubbleView::setHovering(bool hovering) {
    if (hovering == m_hovering) {
        return;
    }
    m_hovering = hovering;
    m_onHover(hovering);
}

void IslandBubbleView::pointerAt(const QPoint& global) {
    QPainterPath shape;
    shape.addEllipse(discRect());
    // Also checks isVisible, since this position comes from outside the widget's own events.
    setHovering(m_shown && isVisible() && shape.contains(mapFromGlobal(QPointF(global))));
}

void IslandBubbleView::mouseMoveEvent(QMouseEvent* event) {
    QPainterPath shape;
    shape.addEllipse(discRect());
    // The hit test uses the ellipse, so the window's corners do not count as hovering.
    setHovering(m_shown && shape.contains(event->position()));
    QWidget::mouseMoveEvent(event);
}

void IslandBubbleView::leaveEvent(QEvent* event) {
    setHovering(false);
    QWidget::leaveEvent(event);
}

void IslandBubbleView::press() {
    if (m_shown) {
        m_onTap();
    }
}

void IslandBubbleView::mouseReleaseEvent(QMouseEvent* event) {
    QPainterPath shape;
    shape.addEllipse(discRect());
    if (m_shown && event->button() == Qt::LeftButton && shape.contains(event->position())) {
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace wyndlark::ui
