/*
 * Paints a check box as a sliding switch whose state is held in an animated 0-to-1 value that the
 * toggled signal drives. Painting reads that value for the knob's place, the track's colour and
 * its glow, while the checked state itself stays with QCheckBox.
 */
#include "app/ui/components/LimeSwitch.h"

#include "app/ui/brand/Glow.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Shapes.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/components/FocusRing.h"

#include <QPainter>
#include <algorithm>

namespace wyndlark::ui {

LimeSwitch::LimeSwitch(const QString& text, bool reduceMotion, QWidget* parent)
    : QCheckBox(text, parent)
    , m_reduceMotion(reduceMotion)
    , m_on("switch", 0, [this] { update(); }) {
    setFixedSize(kSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        // A switch not on screen yet takes its state at once.
        const bool spring = !m_reduceMotion && isVisible();
        LookEnvironment::of(*this).animator().animate(
            m_on, on ? 1 : 0, spring ? std::optional(knobSpring()) : std::nullopt);
    });
}

bool LimeSwitch::hitButton(const QPoint& position) const {
    return rect().contains(position);
}

void LimeSwitch::paintEvent(QPaintEvent*) {
    const Appearance appearance = LookEnvironment::lookOf(*this).appearance;
    const double on = m_on.value();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The track sits 3 in from the left and (28 − 20) / 2 = 4 from the top.
    const QRectF track(kFocusMargin, (kSize.height() - kTrack.height()) / 2, kTrack.width(),
                       kTrack.height());
    const QPainterPath trackShape = Shapes::capsule(track);
    QColor halo = Theme::glow.resolve(appearance);
    // The glow's alpha scales with the value, so a switch that is off has none.
    halo.setAlphaF(static_cast<float>(halo.alphaF() * std::clamp(on, 0.0, 1.0)));
    Glow::paint(painter, trackShape, halo, 5);
    painter.fillPath(trackShape, Shapes::mix(Theme::track.resolve(appearance),
                                             Theme::accent.resolve(appearance), on));
    // The border lies inside the track.
    painter.setPen(QPen(Theme::hairline.resolve(appearance), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(Shapes::capsule(track.adjusted(0.25, 0.25, -0.25, -0.25)));

    // The knob's x runs from 5 when off to 19 when on, ending 2 short of the track's right edge at
    // 37.
    const QRectF knob(track.x() + 2 + kTravel * on, track.y() + 2, kKnob, kKnob);
    QPainterPath knobShape;
    knobShape.addEllipse(knob);
    Glow::paint(painter, knobShape, QColor(0, 0, 0, 64), 1.5, QPointF(0, 1));
    painter.fillPath(knobShape, Shapes::mix(Qt::white, Theme::onAccent.resolve(appearance), on));

    if (hasFocus()) {
        // Grown by 3 on every side: 40 × 26, with a radius of 13 so the ring stays a capsule.
        const QRectF around =
            track.adjusted(-kFocusMargin, -kFocusMargin, kFocusMargin, kFocusMargin);
        FocusRing::paint(painter, around, around.height() / 2, appearance);
    }
}

} // namespace wyndlark::ui
