/*
 * Paints the orb's disc, border and charged mark, and owns an OrbeView aura. The aura is a sibling
 * placed under the orb in the orb's parent, or a child of the orb when there is no parent.
 * placeAura() keeps its geometry, stacking and visibility in step on every move, resize, show,
 * hide, reparent or restack. feedAura() sends the phase, idle pausing and appearance as one
 * OrbeAura, skipping when nothing changed. A phase change animates the mark's charge, whose every
 * tick repaints the disc.
 */
#include "app/ui/orb/ZuvuOrb.h"

#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/orb/ChargedZuvu.h"
#include "app/ui/orb/OrbeMotor.h"
#include "app/ui/orb/OrbeView.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

namespace wyndlark::ui {

// Every tick of the charge animation repaints the disc.
ZuvuOrb::ZuvuOrb(Options options, runtime::Clock& clock, OrbeMotor* motor, QWidget* parent)
    : QWidget(parent)
    , m_options(options)
    , m_clock(clock)
    , m_motor(motor)
    , m_charge(QStringLiteral("charge"), ChargedZuvu::charge(options.phase), [this] { update(); }) {
    // The fixed size rounds up, so a diameter of 26.5 gives 27 by 27.
    const int side = static_cast<int>(std::ceil(m_options.diameter));
    setFixedSize(side, side);
    setAttribute(Qt::WA_NoSystemBackground);
    placeAura();
}

ZuvuOrb::ZuvuOrb(Options options, QWidget* parent)
    : ZuvuOrb(options, runtime::Clock::live(), OrbeMotor::shared(), parent) {}

ZuvuOrb::~ZuvuOrb() {
    // The aura may be parented to the orb's parent and would otherwise outlive the orb; a QPointer
    // that is already null deletes nothing.
    delete m_aura.data();
}

QSize ZuvuOrb::sizeHint() const {
    const int side = static_cast<int>(std::ceil(m_options.diameter));
    return {side, side};
}

void ZuvuOrb::setPhase(OrbPhase phase) {
    if (phase == m_options.phase) {
        return;
    }
    m_options.phase = phase;
    const bool reduced = LookEnvironment::lookOf(*this).reduceMotion;
    // The outline swaps for the solid mark at once; only the glow moves.
    LookEnvironment::of(*this).animator().animate(
        m_charge, ChargedZuvu::charge(phase),
        Animation::easeInOut(runtime::Seconds(reduced ? 0.2 : 0.6)));
    feedAura();
    update();
}

void ZuvuOrb::feedAura() {
    if (!m_aura) {
        return;
    }
    const OrbeAura inputs{.phase = m_options.phase,
                          .textCount = 0,
                          .pausedWhenIdle = m_options.pausedWhenIdle,
                          .appearance = LookEnvironment::lookOf(*this).appearance};
    // Equal inputs are not sent again, so repeated paints and layout events do not re-drive the
    // aura.
    if (m_fed == inputs) {
        return;
    }
    m_fed = inputs;
    inputs.update(*m_aura);
}

void ZuvuOrb::placeAura() {
    if (m_motor == nullptr) {
        return;
    }
    QWidget* host = parentWidget();
    if (!m_aura) {
        m_aura = new OrbeView(m_clock, m_motor, host != nullptr ? host : this);
    } else if (m_aura->parentWidget() != (host != nullptr ? host : this)) {
        m_aura->setParent(host != nullptr ? host : this);
        // Forgetting what was fed makes the next feedAura() send everything to the reparented
        // aura.
        m_fed.reset();
    }
    const double side = m_options.diameter * m_options.auraScale;
    // With a parent, the centre is taken in the parent's coordinates. For example, an orb of 26 at
    // (100, 100) has its centre at 113, and an aura of 49.4 starts at lround(88.3), which is 88.
    const QPointF centre = host != nullptr ? QRectF(geometry()).center() : QRectF(rect()).center();
    const QRect frame(static_cast<int>(std::lround(centre.x() - side / 2)),
                      static_cast<int>(std::lround(centre.y() - side / 2)),
                      static_cast<int>(std::lround(side)), static_cast<int>(std::lround(side)));
    m_aura->setGeometry(frame);
    if (host != nullptr) {
        m_aura->stackUnder(this);
        // The aura is visible exactly when the orb is visible within the host.
        m_aura->setVisible(isVisibleTo(host));
    } else {
        m_aura->lower();
        m_aura->show();
    }
    feedAura();
}

bool ZuvuOrb::event(QEvent* event) {
    // The base class handles the event first, so the geometry and visibility read by placeAura()
    // are already up to date.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        placeAura();
        break;
    default:
        break;
    }
    return handled;
}

void ZuvuOrb::paintEvent(QPaintEvent*) {
    // The look may have changed since the aura was last fed: the environment repaints its views.
    feedAura();
    const Appearance appearance = LookEnvironment::lookOf(*this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double d = m_options.diameter;
    const QRectF disc(0, 0, d, d);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::orbDisc.resolve(appearance));
    painter.drawEllipse(disc);
    // The border lies inside the disc's edge.
    constexpr double border = 0.75;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::hairline.resolve(appearance), border));
    // The pen is centred on the path, so an inset of half the 0.75 width keeps the whole stroke
    // inside the disc.
    painter.drawEllipse(disc.adjusted(border / 2, border / 2, -border / 2, -border / 2));

    // The mark spans 0.56 of the diameter.
    ChargedZuvu::paint(painter, disc.center(), d * 0.56, ChargedZuvu::filled(m_options.phase),
                       m_charge.value());
}

} // namespace wyndlark::ui
