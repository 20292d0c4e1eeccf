/*
 * Draws the ring control and turns left-button presses, moves and releases into the model's drag
 * calls, each move measured from where the press began. The model's callback repaints it, and the
 * presence opacity and scale set from outside combine with the model's swell.
 */
#include "app/ui/components/HoldToEndButton.h"

#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/components/Symbols.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace wyndlark::ui {

HoldToEndButton::HoldToEndButton(runtime::Clock& clock, Animator& animator, bool reduceMotion,
                                 std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_model(clock, animator, reduceMotion, std::move(action), [this] { update(); }) {
    setFixedSize(kSize);
    setToolTip(tr("Hold to end the session"));
    setAccessibleName(tr("End session"));
    setAccessibleDescription(tr("Press and hold"));
}

void HoldToEndButton::setPresence(double opacity, double scale) {
    // Repaints only on a real change.
    if (opacity != m_presenceOpacity || scale != m_presenceScale) {
        m_presenceOpacity = opacity;
        m_presenceScale = scale;
        update();
    }
}

void HoldToEndButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::clamp(m_presenceOpacity, 0.0, 1.0));
    const QColor label = Theme::text.resolve(LookEnvironment::lookOf(*this).appearance);
    const QPointF centre = QRectF(rect()).center();
    // The model's swell times the caller's presence scale, applied about the centre: 1.12 × 0.5
    // draws at 0.56.
    const double scale = m_model.scale() * m_presenceScale;
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    const double d = HoldToEndButtonModel::kRingDiameter;
    // An 18 pt ring centred in the 20 pt box; the 1.6 pt line reaches 0.8 beyond it, 19.6 across
    // at scale 1.
    const QRectF ring(centre.x() - d / 2, centre.y() - d / 2, d, d);
    QColor track = label;
    track.setAlphaF(0.18);
    QPen pen(track, HoldToEndButtonModel::kLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);

    const double progress = std::clamp(m_model.progress(), 0.0, 1.0);
    if (progress > 0) {
        // Progress 0.5 gives a span of -2880 sixteenths, half a turn clockwise from the top.
        pen.setColor(label);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // From the top, clockwise: Qt counts angles anticlockwise in sixteenths of a degree.
        painter.drawArc(ring, 90 * 16, -static_cast<int>(progress * 360 * 16));
    }

    QColor cross = label;
    cross.setAlphaF(0.85);
    Symbols::paint(painter, Symbol::cross, QRectF(centre.x() - 3.5, centre.y() - 3.5, 7, 7), cross);
}

void HoldToEndButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Kept so each move reports its offset from the press, the distance the model tests against.
    m_pressedAt = event->position();
    m_model.dragChanged({0, 0});
}

void HoldToEndButton::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        m_model.dragChanged(event->position() - m_pressedAt);
    }
}

void HoldToEndButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The release arrives even off the control, since Qt keeps delivering the pointer to the
        // widget that took the press.
        m_model.dragEnded();
    }
}

} // namespace wyndlark::ui
