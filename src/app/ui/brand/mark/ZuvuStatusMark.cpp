/*
 * Draws the menu-bar mark and animates it between idle and awake, and between hovered and not.
 * Changes to state, Reduce Motion and hover all go through `follow`, which sends all five animated
 * values to their targets through the environment's animator. Each value calls `update` on every
 * step, so `paintEvent` only reads current values. The bounce is separate: a scale set directly
 * from outside and applied about the whole widget, outside the hover growth, which acts on the
 * crescent group only.
 */
#include "app/ui/brand/mark/ZuvuStatusMark.h"

#include "app/ui/brand/Glow.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/brand/mark/ZuvuGeometry.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>

namespace wyndlark::ui {

namespace {

// The crescent's frame, centred on (17, 10) in the 34 × 20 widget; ZuvuGeometry scales by min(14 /
// 46, 24 / 92) ≈ 0.26, so the width sets the size and the drawn crescent is about 12 tall.
constexpr QRectF kCrescent{5, 3, 24, 14};
constexpr double kLineWidth = 1.6;

struct Glowing {
    double opacity;
    double radius;
};

// At rest, awake glows more strongly than idle (0.8 against 0.35); hover raises both and widens
// the radius from 2 to 3.
Glowing glowFor(ZuvuState state, bool hovering) {
    if (state == ZuvuState::awake) {
        return hovering ? Glowing{1.0, 3} : Glowing{0.8, 2};
    }
    return hovering ? Glowing{0.7, 3} : Glowing{0.35, 2};
}

} // namespace

// Each value starts at its target for the given state without hover, so the first paint shows the
// state with no animation.
ZuvuStatusMark::ZuvuStatusMark(ZuvuState state, bool reduceMotion, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_reduceMotion(reduceMotion)
    , m_outlineOpacity("outlineOpacity", state == ZuvuState::idle ? 1 : 0, [this] { update(); })
    , m_solidOpacity("solidOpacity", state == ZuvuState::awake ? 1 : 0, [this] { update(); })
    , m_glowOpacity("glowOpacity", glowFor(state, false).opacity, [this] { update(); })
    , m_glowRadius("glowRadius", glowFor(state, false).radius, [this] { update(); })
    , m_scale("scale", 1, [this] { update(); }) {
    setFixedSize(kSize);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(ZuvuImage::label(m_state));
}

void ZuvuStatusMark::setState(ZuvuState state) {
    // An unchanged state returns early, so running animations are not restarted and the accessible
    // name is not set again.
    if (state == m_state) {
        return;
    }
    m_state = state;
    setAccessibleName(ZuvuImage::label(m_state));
    // A mark not on screen yet takes its state at once.
    follow(m_reduceMotion || !isVisible() ? std::nullopt : std::optional(Motion::base()));
}

void ZuvuStatusMark::setReduceMotion(bool reduceMotion) {
    // Toggling Reduce Motion jumps every value to its target with no animation; turning it on also
    // drops the hover growth at once.
    if (reduceMotion == m_reduceMotion) {
        return;
    }
    m_reduceMotion = reduceMotion;
    follow(std::nullopt);
}

void ZuvuStatusMark::setBounce(double scale) {
    // The bounce bypasses the animator: the caller drives it step by step, and each change only
    // repaints.
    if (scale != m_bounce) {
        m_bounce = scale;
        update();
    }
}

void ZuvuStatusMark::setHovering(bool hovering) {
    if (hovering == m_hovering) {
        return;
    }
    m_hovering = hovering;
    // Hover follows Reduce Motion alone, not visibility, unlike a change of state.
    follow(m_reduceMotion ? std::nullopt : std::optional(Motion::snappy()));
}

// Every value is sent again on each call, even those whose target did not change, all with the
// same animation or none.
void ZuvuStatusMark::follow(const std::optional<Animation>& animation) {
    Animator& animator = LookEnvironment::of(*this).animator();
    const bool awake = m_state == ZuvuState::awake;
    const Glowing glow = glowFor(m_state, m_hovering);
    animator.animate(m_outlineOpacity, awake ? 0 : 1, animation);
    animator.animate(m_solidOpacity, awake ? 1 : 0, animation);
    animator.animate(m_glowOpacity, glow.opacity, animation);
    animator.animate(m_glowRadius, glow.radius, animation);
    // Only a hovered mark with motion allowed grows, to 1.08 about the crescent's centre.
    animator.animate(m_scale, m_hovering && !m_reduceMotion ? 1.08 : 1.0, animation);
}

void ZuvuStatusMark::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QWidget::enterEvent(event);
}

void ZuvuStatusMark::leaveEvent(QEvent* event) {
    setHovering(false);
    QWidget::leaveEvent(event);
}

void ZuvuStatusMark::paintEvent(QPaintEvent*) {
    const Look look = LookEnvironment::lookOf(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    // The bounce is applied first and about the widget's centre, so the light-mode capsule bounces
    // with the crescent.
    painter.scale(m_bounce, m_bounce);
    painter.translate(-centre);
    // The dark capsule appears only in the light appearance; in the dark one the crescent sits
    // directly on the bar.
    if (look.appearance == Appearance::light) {
        const QRectF capsule(0, 0, kSize.width(), kSize.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::carbonBlock.resolve(look.appearance));
        // A radius of half the height, 10, gives the capsule fully round ends.
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    }

    // The group grows about its centre, shadow and all.
    painter.translate(kCrescent.center());
    painter.scale(m_scale.value(), m_scale.value());
    painter.translate(-kCrescent.center());

    // The outline is stroked inside the frame: inset by half the line width.
    QPainterPathStroker stroker;
    stroker.setWidth(kLineWidth);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setMiterLimit(10);
    // Insetting by 0.8 on each side keeps the 1.6-wide stroke, which is centred on the path,
    // inside kCrescent.
    QPainterPath stroke = stroker.createStroke(ZuvuGeometry::path(
        kCrescent.adjusted(kLineWidth / 2, kLineWidth / 2, -kLineWidth / 2, -kLineWidth / 2)));
    stroke.setFillRule(Qt::WindingFill);
    // The solid shape fills the whole frame, so idle and awake match in outer size.
    const QPainterPath solid = ZuvuGeometry::path(kCrescent);

    // The group's shadow falls from what the group shows: each layer at its own opacity.
    QColor glow = Theme::glow.resolve(look.appearance);
    // The glow's own opacity times the animated one: awake and not hovered gives 0.55 × 0.8 = 0.44
    // for the solid layer, and 0 for the outline, whose opacity is 0.
    const double glowAlpha = glow.alphaF() * m_glowOpacity.value();
    for (const auto& [shape, opacity] :
         {std::pair{stroke, m_outlineOpacity.value()}, std::pair{solid, m_solidOpacity.value()}}) {
        // A spring's overshoot takes an opacity briefly below 0, which no colour can hold.
        glow.setAlphaF(static_cast<float>(std::clamp(glowAlpha * opacity, 0.0, 1.0)));
        Glow::paint(painter, shape, glow, m_glowRadius.value());
    }

    const QColor accent = Theme::accent.resolve(look.appearance);
    painter.setPen(Qt::NoPen);
    // During a change the two layers cross-fade, each at its own opacity; at rest one of them is
    // 0.
    painter.setOpacity(m_outlineOpacity.value());
    painter.fillPath(stroke, accent);
    painter.setOpacity(m_solidOpacity.value());
    painter.fillPath(solid, accent);
}

} // namespace wyndlark::ui
