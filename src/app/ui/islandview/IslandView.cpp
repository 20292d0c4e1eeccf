/*
 * Drives the island widget. It listens to the IslandModel's mode, compact flag, notch and panel
 * height, and to the PanelSource. Each change becomes animated targets for the outline's width,
 * height, shoulder, radius and shadow (morph), and a cross-fade between a leaving and an entering
 * content slot (switchContent). Painting reads only the animated values of the moment: it draws
 * the glow halo, the depth shadow and the black fill, then both contents clipped to the outline.
 * The lazily made orb, the accessibility label and the hosted panel are positioned by
 * placeChildren, which the relevant value callbacks call. The clock times the once-a-second redraw
 * and the delayed fade-in, and the panel's measured height flows back into the model, which
 * triggers a new morph.
 */
#include "app/ui/islandview/IslandView.h"

#include "app/ui/brand/Glow.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/island/CompactCountdown.h"
#include "app/ui/island/PeekInputs.h"
#include "app/ui/island/PeekLines.h"
#include "app/ui/islandview/CompactActivityPainter.h"
#include "app/ui/islandview/IslandInk.h"
#include "app/ui/islandview/IslandLayout.h"
#include "app/ui/islandview/PeekCardPainter.h"
#include "app/ui/orb/ZuvuOrb.h"
#include "app/ui/panel/PanelSource.h"
#include "runtime/MainThread.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace wyndlark::ui {

namespace {

// The redraw period for the countdown and the peek.
constexpr runtime::Seconds kTick{1.0};

} // namespace

IslandView::IslandView(IslandModel& model, PanelSource& source, runtime::Clock& clock,
                       QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_source(source)
    , m_clock(clock)
    , m_width(QStringLiteral("width"), 0,
              [this] {
                  // Each frame of the width or height animation moves the children and tells
                  // listeners the outline moved.
                  placeChildren();
                  emit outlineChanged();
              })
    , m_height(QStringLiteral("height"), 0,
               [this] {
                   placeChildren();
                   emit outlineChanged();
               })
    , m_shoulder(QStringLiteral("shoulder"), 0,
                 [this] {
                     // Shoulder and radius change only the drawn shape, not where the children
                     // sit, so there is only a repaint here.
                     update();
                     emit outlineChanged();
                 })
    , m_radius(QStringLiteral("bottomRadius"), 0,
               [this] {
                   update();
                   emit outlineChanged();
               })
    , m_shadow(QStringLiteral("shadow"), 0, [this] { update(); })
    , m_surge(QStringLiteral("surge"), 0, [this] { update(); })
    , m_enter(QStringLiteral("content"), 0, [this] { placeChildren(); })
    , m_leave(QStringLiteral("leaving"), 0, [this] { update(); }) {
    runtime::assertMainThread();
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setAccessibleName(QString::fromLatin1(kAppName));
    // The island is black in either appearance: all it holds, the hosted panel included, is drawn
    // dark, and a text that chooses no colour of its own takes the island's ink.
    LookEnvironment::forceAppearance(*this, Appearance::dark);
    QPalette ink = palette();
    ink.setColor(QPalette::WindowText, islandInk());
    setPalette(ink);

    // The label gets no text, only an accessible name. It ignores the mouse so that clicks reach
    // the island, and stays hidden until compact content is shown.
    auto* compact = new QLabel(this);
    compact->setAttribute(Qt::WA_TransparentForMouseEvents);
    compact->hide();
    m_compact = compact;

    connect(&m_model, &IslandModel::modeChanged, this, [this] { modeChanged(); });
    // Toggling compact changes the closed width, so the outline animates. A notch change below
    // sets the new size at once, unanimated.
    connect(&m_model, &IslandModel::compactChanged, this, [this] {
        morph(true);
        switchContent();
    });
    connect(&m_model, &IslandModel::notchChanged, this, [this] {
        morph(false);
        switchContent();
    });
    // The height written by measurePanel comes back through the model; morph reads it with
    // model.panelHeight().
    connect(&m_model, &IslandModel::panelHeightChanged, this, [this] { morph(true); });
    connect(&m_source, &PanelSource::changed, this, [this] {
        // The countdown changes every second: a closed pill or a panel shows nothing of the
        // source, and is neither measured nor redrawn for it.
        if (!showsSource()) {
            return;
        }
        // A smart line appearing or vanishing changes the peek's height (74 or 102 below the
        // inset), so the outline regrows; morph refreshes m_smartLine.
        if (hasSmartLine() != m_smartLine) {
            morph(true);
        }
        if (m_content == Content::compact) {
            m_compact->setAccessibleName(compactAccessibilityLabel(m_source));
        }
        followOrb();
        update();
    });
    m_smartLine = hasSmartLine();
    // The first layout is unanimated and does not pass through modeChanged, so the glow does not
    // pulse when the island is first shown.
    morph(false);
    switchContent();
}

IslandView::~IslandView() {
    // The pending timer callbacks capture this; cancelling them stops them from running against a
    // destroyed view.
    if (m_contentDelay) {
        m_clock.cancel(*m_contentDelay);
    }
    if (m_tick) {
        m_clock.cancel(*m_tick);
    }
}

void IslandView::setPanel(QWidget* panel) {
    // Setting the same pointer again returns here, before the panel it names could be scheduled
    // for deletion.
    if (m_panel == panel) {
        return;
    }
    if (m_panel) {
        m_panel->removeEventFilter(this);
        // The old panel belongs to the view and is deleted after the current event; it is not
        // handed back to the caller.
        m_panel->deleteLater();
    }
    m_panel = panel;
    if (m_panel) {
        m_panel->setParent(this);
        m_panel->installEventFilter(this);
        // The opacity effect is parented to the panel; placeChildren drives it while the panel
        // fades.
        m_panel->setGraphicsEffect(new QGraphicsOpacityEffect(m_panel));
    }
    // switchContent runs first so that panel mode shows the new panel, or none. measurePanel then
    // writes its height into the model.
    switchContent();
    measurePanel();
}

bool IslandView::reduceMotion() const {
    return LookEnvironment::lookOf(*this).reduceMotion;
}

bool IslandView::hasSmartLine() const {
    // Builds a full PeekLines snapshot only to ask whether a smart line exists, which is the
    // question the peek's height depends on.
    return PeekLines::at(PeekInputs::read(m_source, m_locale), m_clock.now(), m_locale)
        .smartLine.has_value();
}

IslandView::Content IslandView::wantedContent() const {
    switch (m_model.mode()) {
    case IslandModel::Mode::closed:
        // Compact content needs both the flag and a notch of positive width; otherwise the closed
        // island shows nothing.
        return m_model.compact() && m_model.notch().width() > 0 ? Content::compact : Content::none;
    case IslandModel::Mode::peek:
        return Content::peek;
    case IslandModel::Mode::panel:
        // Panel mode without a hosted panel shows the outline alone.
        return m_panel ? Content::panel : Content::none;
    }
    return Content::none;
}

bool IslandView::showsSource() const {
    const auto reads = [](Content content) {
        return content == Content::compact || content == Content::peek;
    };
    // Leaving content still counts while its opacity is above 0, so a peek that is fading out
    // keeps updating until it is gone.
    return reads(m_content) || (reads(m_leaving) && m_leave.value() > 0);
}

QRectF IslandView::islandRect() const {
    // Spring overshoot can carry the size below zero; a negative size is clamped to an empty rect.
    const double w = std::max(0.0, m_width.value());
    const double h = std::max(0.0, m_height.value());
    // Centred horizontally and hung from the top: a view 600 wide and an island 304 wide put x at
    // 148.
    return {(width() - w) / 2, 0, w, h};
}

QPainterPath IslandView::outline() const {
    return IslandShape{m_shoulder.value(), m_radius.value()}.path(islandRect());
}

QPainterPath IslandView::settledOutline() const {
    // Reads the animation targets, not the current values, so listeners learn the final outline
    // while a morph is still running.
    const double w = std::max(0.0, m_width.target());
    const double h = std::max(0.0, m_height.target());
    return IslandShape{m_shoulder.target(), m_radius.target()}.path(
        QRectF((width() - w) / 2, 0, w, h));
}

void IslandView::modeChanged() {
    Animator& animator = LookEnvironment::of(*this).animator();
    // Every change of mode pulses, opening, peeking and closing alike.
    if (!reduceMotion()) {
        // The surge jumps to 1 without animation, then decays to 0 over the 0.9 s pulse.
        animator.set(m_surge, 1);
        animator.animate(m_surge, 0, IslandLayout::pulse());
    }
    morph(true);
    switchContent();
}

void IslandView::morph(bool animated) {
    // Refreshed here so that later source changes compare against the height now being targeted.
    m_smartLine = hasSmartLine();
    const auto mode = m_model.mode();
    const QSizeF size = IslandLayout::size(mode, m_model.notch(), m_model.compact(),
                                           m_model.panelHeight(), m_smartLine);
    const IslandShape shape = IslandLayout::shape(mode);
    std::optional<Animation> animation;
    if (animated) {
        // An unanimated morph, at first show or on a notch change, passes no Animation.
        animation = IslandLayout::morph(mode, reduceMotion());
    }
    Animator& animator = LookEnvironment::of(*this).animator();
    animator.animate(m_width, size.width(), animation);
    animator.animate(m_height, size.height(), animation);
    animator.animate(m_shoulder, shape.shoulder, animation);
    animator.animate(m_radius, shape.bottomRadius, animation);
    animator.animate(m_shadow, IslandLayout::shadowOpacity(mode), animation);
    // Called directly as well as through the value callbacks, so the children and outline
    // listeners are refreshed even when no animated value changes.
    placeChildren();
    emit outlineChanged();
}

void IslandView::switchContent() {
    const Content wanted = wantedContent();
    // An unchanged content keeps its opacity and timers and is only repositioned.
    if (wanted == m_content) {
        placeChildren();
        return;
    }
    Animator& animator = LookEnvironment::of(*this).animator();
    const auto mode = m_model.mode();
    const bool reduced = reduceMotion();
    const Animation animation = IslandLayout::content(mode, reduced);
    // The leaving content fades on the new mode's curve; the arriving one follows after the
    // outline has begun to grow.
    m_leaving = m_content;
    // The leaving content fades from whatever opacity it had reached, so a half faded-in peek
    // fades out from there instead of flashing to full. Leaving nothing starts at 0.
    animator.set(m_leave, m_content == Content::none ? 0 : m_enter.value());
    animator.animate(m_leave, 0, animation);
    m_content = wanted;
    // The arriving content restarts from 0, even when it is the one that was just leaving.
    animator.set(m_enter, 0);
    // A quick second switch cancels the earlier delayed fade-in, so two timers never animate
    // m_enter at once.
    if (m_contentDelay) {
        m_clock.cancel(*m_contentDelay);
        m_contentDelay.reset();
    }
    const runtime::Seconds delay = IslandLayout::contentDelay(mode, reduced);
    // The delay is 0 under Reduce Motion or when closing, so the fade starts at once; otherwise it
    // waits 0.09 s.
    if (delay.count() > 0) {
        m_contentDelay = m_clock.schedule(delay, [this, animation] {
            // Cleared first, because the id no longer names a pending timer once its callback has
            // fired.
            m_contentDelay.reset();
            LookEnvironment::of(*this).animator().animate(m_enter, 1, animation);
        });
    } else {
        animator.animate(m_enter, 1, animation);
    }
    if (m_content == Content::compact || m_content == Content::peek) {
        // Only compact and peek show time-dependent text; the tick stops itself once neither is
        // shown.
        scheduleTick();
    }
    placeChildren();
}

void IslandView::scheduleTick() {
    // At most one tick is pending, so repeated calls while one waits do nothing.
    if (m_tick) {
        return;
    }
    // The countdown and the peek redraw once a second while one of them is shown.
    m_tick = m_clock.schedule(kTick, [this] {
        // Cleared before rescheduling, so that scheduleTick's guard lets the next tick through.
        m_tick.reset();
        if (m_content == Content::compact || m_content == Content::peek) {
            update();
            scheduleTick();
        }
    });
}

void IslandView::placeChildren() {
    const QRectF island = islandRect();
    const double inset = IslandLayout::topInset(m_model.notch().height());
    const bool peekShown = m_content == Content::peek;
    if (peekShown) {
        // Made at the first peek: its aura opens the process's OpenGL context, which an island
        // that never peeks has no use for.
        if (!m_orb) {
            // The orb is a child of the view. Once made it is kept, and it is only hidden when the
            // peek is not shown.
            m_orb = new ZuvuOrb(
                ZuvuOrb::Options{PeekCardPainter::kOrbDiameter, OrbPhase::idle, 1.6, false}, this);
        }
        followOrb();
        const QRectF frame = PeekCardPainter::orbFrame(island, inset);
        const QSize orbSize = m_orb->sizeHint();
        // Centres the orb's own size hint on the 42-square orb frame; the hint may be larger than
        // the frame.
        m_orb->setGeometry(QRectF(frame.center().x() - orbSize.width() / 2.0,
                                  frame.center().y() - orbSize.height() / 2.0, orbSize.width(),
                                  orbSize.height())
                               .toRect());
    }
    if (m_orb) {
        // The orb shows only once the peek has faded in past halfway and the outline has grown at
        // least 50 below the inset. With a 32 inset that is from height 82, so the orb never sits
        // outside a still-growing island.
        m_orb->setVisible(peekShown && m_enter.value() > 0.5 && island.height() >= inset + 50);
    }
    const bool compactShown = m_content == Content::compact;
    if (compactShown) {
        // The label covers the whole pill, so assistive technologies find it there.
        m_compact->setGeometry(island.toRect());
        // Refreshed at every placement as well as on each source change, so the spoken time stays
        // current.
        m_compact->setAccessibleName(compactAccessibilityLabel(m_source));
    }
    m_compact->setVisible(compactShown);
    if (m_panel) {
        const bool shown = m_content == Content::panel;
        if (shown) {
            // The panel is 388 − 16 = 372 wide, centred in the view, and starts at the inset below
            // the notch.
            const double width = IslandLayout::kPanelWidth - 2 * IslandLayout::kPanelMargin;
            const int height = idealPanelHeight();
            m_panel->setGeometry(
                QRectF((this->width() - width) / 2, inset, width, height).toRect());
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_panel->graphicsEffect())) {
                // A spring can carry m_enter outside 0 to 1, so it is clamped before it becomes an
                // opacity.
                const double opacity = std::clamp(m_enter.value(), 0.0, 1.0);
                effect->setOpacity(opacity);
                // Drawn through the effect only while it fades: a settled panel draws itself.
                effect->setEnabled(opacity < 1);
            }
        }
        m_panel->setVisible(shown);
    }
    update();
}

void IslandView::followOrb() {
    if (m_orb && m_content == Content::peek) {
        m_orb->setPhase(
            PeekLines::at(PeekInputs::read(m_source, m_locale), m_clock.now(), m_locale).orb);
    }
}

int IslandView::idealPanelHeight() const {
    const int width = static_cast<int>(IslandLayout::kPanelWidth - 2 * IslandLayout::kPanelMargin);
    // heightForWidth is preferred, so a panel whose height depends on its width reports it at 372;
    // otherwise the size hint is used.
    const int hinted = m_panel->hasHeightForWidth() ? m_panel->heightForWidth(width)
                                                    : m_panel->sizeHint().height();
    // The panel's own height at the width it gets, within the bounds it sets itself.
    return std::clamp(hinted, m_panel->minimumHeight(), m_panel->maximumHeight());
}

void IslandView::measurePanel() {
    if (!m_panel) {
        return;
    }
    // Written only when it differs, so an unchanged panel never redraws the island.
    m_model.setPanelHeight(idealPanelHeight() + IslandLayout::kPanelMargin);
}

bool IslandView::event(QEvent* event) {
    // A child that changed its size constraints asks its parent for a new layout.
    if (event->type() == QEvent::LayoutRequest) {
        measurePanel();
        placeChildren();
    }
    return QWidget::event(event);
}

bool IslandView::eventFilter(QObject* watched, QEvent* event) {
    // Catches layout requests sent to the panel itself, which the view's own event() does not
    // receive.
    if (watched == m_panel && event->type() == QEvent::LayoutRequest) {
        measurePanel();
        placeChildren();
    }
    // The event is never consumed here, so the panel still handles it.
    return QWidget::eventFilter(watched, event);
}

void IslandView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
    // The island hangs from the middle of the view.
    emit outlineChanged();
}

void IslandView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF island = islandRect();
    // An empty island, such as a closed one without a notch, draws nothing at all, not even the
    // glow.
    if (island.width() <= 0 || island.height() <= 0) {
        return;
    }
    const QPainterPath shape = outline();
    const double surge = std::clamp(m_surge.value(), 0.0, 1.0);

    QColor halo = Theme::glow.resolve(Appearance::dark);
    // The halo's alpha follows the surge: half the theme glow's alpha at the start of a pulse,
    // none once it has settled.
    halo.setAlphaF(static_cast<float>(halo.alphaF() * 0.5 * surge));
    Glow::paint(painter, shape, halo, 20);
    // The closing spring settles past nothing before it rests there.
    const double shadow = std::clamp(m_shadow.value(), 0.0, 1.0);
    Glow::paint(painter, shape, QColor::fromRgbF(0, 0, 0, static_cast<float>(shadow)), 18);
    painter.fillPath(shape, Qt::black);

    painter.save();
    // Everything from here on is clipped to the outline, both contents and the accent glow
    // included.
    painter.setClipPath(shape);
    if (surge > 0) {
        const double glowWidth = island.width() * 0.8;
        QPainterPath ellipse;
        // The ellipse is 80 high with its top 34 above the island's bottom, so 46 of it lies below
        // the outline and is clipped; only its upper part lights the island's base.
        ellipse.addEllipse(
            QRectF(island.center().x() - glowWidth / 2, island.bottom() - 80 + 46, glowWidth, 80));
        QColor accent = Theme::accent.resolve(Appearance::dark);
        accent.setAlphaF(static_cast<float>(0.75 * surge));
        // Plus adds the accent to the black beneath, brightening it. SourceOver is restored
        // straight after so that the contents paint normally.
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        Glow::paint(painter, ellipse, accent, 26);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    const double inset = IslandLayout::topInset(m_model.notch().height());
    const auto paintContent = [&](Content content, double opacity) {
        if (opacity <= 0) {
            return;
        }
        painter.save();
        // Spring opacities may run past 0 or 1, so they are clamped.
        painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
        painter.setPen(islandInk());
        if (content == Content::compact) {
            const auto session = m_source.session();
            const auto remaining = CompactCountdown::remaining(
                session ? std::optional(session->endsAt) : std::nullopt, m_clock.now());
            CompactActivityPainter::paint(painter, island, CompactCountdown::text(remaining));
        } else if (content == Content::peek) {
            if (!reduceMotion()) {
                // The card comes out from under the notch at 0.7 of its size as it fades in.
                const double scale = 0.7 + 0.3 * std::clamp(opacity, 0.0, 1.0);
                const QPointF anchor(island.center().x(), island.top());
                painter.translate(anchor);
                painter.scale(scale, scale);
                painter.translate(-anchor);
            }
            PeekCardPainter::paint(
                painter, island, inset,
                PeekLines::at(PeekInputs::read(m_source, m_locale), m_clock.now(), m_locale));
        }
        painter.restore();
    };
    // The leaving content is painted first, so the arriving content draws over it.
    paintContent(m_leaving, m_leave.value());
    paintContent(m_content, m_enter.value());
    painter.restore();
}

void IslandView::setPointerInside(bool inside) {
    m_model.setPointerInside(inside);
}

void IslandView::pointerAt(std::optional<QPoint> global) {
    // No position, or one outside the outline, counts as outside. The test uses the outline as it
    // is now, not the settled one.
    setPointerInside(global && outline().contains(mapFromGlobal(QPointF(*global))));
}

void IslandView::mouseMoveEvent(QMouseEvent* event) {
    // The widget's rectangle is larger than the island, so only points inside the drawn outline
    // count.
    setPointerInside(outline().contains(event->position()));
    QWidget::mouseMoveEvent(event);
}

void IslandView::leaveEvent(QEvent* event) {
    setPointerInside(false);
    QWidget::leaveEvent(event);
}

bool IslandView::pressable() const {
    // In panel mode the hosted panel's own controls take the clicks.
    return m_model.mode() != IslandModel::Mode::panel;
}

void IslandView::press() {
    if (pressable()) {
        // Unlike a click, press ignores position: it runs the tap action whenever the island is
        // not in panel mode.
        m_onTap();
    }
}

QString IslandView::compactAccessibilityLabel(const PanelSource& source) {
    // The time comes from source.countdownText(), read separately from the CompactCountdown text
    // that the pill paints.
    return QString::fromLatin1(kAppName) + QStringLiteral(": awake, ") + source.countdownText() +
           QStringLiteral(" left");
}

void IslandView::mouseReleaseEvent(QMouseEvent* event) {
    // A Ctrl-click or any other button falls through to QWidget.
    const bool plainClick =
        event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ControlModifier);
    if (plainClick && pressable() && outline().contains(event->position())) {
        m_onTap();
        // Accepted, so the release does not propagate to the parent.
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace wyndlark::ui
