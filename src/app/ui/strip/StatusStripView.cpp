/*
 * Draws the menu-bar strip from a MenuBarModel plus the session manager's active flag and
 * countdown text, and hands clicks, hover and the hold-to-end gesture back through StripCallbacks.
 * Every change funnels into sync(), which rebuilds StripContent, measures the texts, asks
 * StripLayout for rects and targets, then moves the mark, ring and accessible areas and points
 * each AnimatedValue at its new target through the Animator. The icon bounce counter goes to
 * bounceMark() instead, so a bounce never relays out the strip. Multi-step pops and shakes are
 * chained with clock timers that the destructor cancels.
 */
#include "app/ui/strip/StatusStripView.h"

#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/brand/mark/ZuvuStatusMark.h"
#include "app/ui/components/HoldToEndButton.h"
#include "app/ui/components/PressableAccessible.h"
#include "app/ui/components/Symbols.h"
#include "app/ui/strip/StripAccessibleArea.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace wyndlark::ui {

namespace {

// Each step of a pop or a shake; the next starts when this one has had its time.
constexpr runtime::Seconds kPhaseStep{0.1};
constexpr double kBoxRadius = 7;
// A fixed near-black fill that ignores the appearance; the glow and warning borders resolve
// against the dark appearance so they read on it.
const QColor kBoxFill = QColor::fromRgbF(17 / 255.0, 17 / 255.0, 17 / 255.0, 0.92);
// No menu bar lies under the strip on this desktop: the strip draws the bar's own backing, light
// or dark with the appearance, so that its texts read on whatever the desktop shows.
constexpr ThemeColor kBarBacking = Theme::dynamic(0xF2F2F4, 0x252527, 1.0, 1.0);

// The box's value as typed, or absent when the box is empty.
std::optional<QString> boxText(const DurationInput& input, DurationField field) {
    // The text is the plain number; an absent value makes paintBox draw the field's placeholder
    // instead.
    const auto& value = input.box(field);
    return value ? std::optional(QString::number(*value)) : std::nullopt;
}

// An empty box counts as valid; a value passes from 0 up to and including cap(field), so cap
// passes and cap + 1 or any negative gets the warning border in paintBox.
bool boxValid(const DurationInput& input, DurationField field) {
    const auto& value = input.box(field);
    return !value || (*value >= 0 && *value <= DurationInput::cap(field));
}

} // namespace

// What moves on one box: where it stands in a stage or a fold, its glow, and its one-shot pop and
// shake with the counter values that last played them.
struct StatusStripView::BoxMotion {
    // Every value repaints the whole view when it moves; opacity starts at 0 so boxes begin
    // unseen, pop and scale at 1 and slide and shake at 0 so nothing is displaced. `index` must be
    // 0, 1 or 2, as name() indexes a three-entry table.
    explicit BoxMotion(StatusStripView& view, int index)
        : opacity(name(index, "opacity"), 0, [&view] { view.update(); })
        , scale(name(index, "scale"), 1, [&view] { view.update(); })
        , slide(name(index, "slide"), 0, [&view] { view.update(); })
        , glow(name(index, "glow"), 0, [&view] { view.update(); })
        , pop(name(index, "pop"), 1, [&view] { view.update(); })
        , shake(name(index, "shake"), 0, [&view] { view.update(); }) {}

    // Builds an animation name such as "hours.glow" for index 1 and part "glow".
    static QString name(int index, const char* part) {
        static const char* const boxes[] = {"days", "hours", "minutes"};
        return QStringLiteral("%1.%2").arg(QLatin1String(boxes[index]), QLatin1String(part));
    }

    AnimatedValue opacity;
    AnimatedValue scale;
    AnimatedValue slide;
    AnimatedValue glow;
    AnimatedValue pop;
    AnimatedValue shake;
    // The counter values this box last followed; syncBoxes plays a pop or shake whenever the
    // focused box's value differs. Starting at 0 matches the model's counters, so the first sync
    // plays nothing.
    int popTrigger = 0;
    int shakeTrigger = 0;
    // The pending next step of a pop or shake, if any; playPhases cancels it before starting over
    // and the destructor cancels it on teardown.
    std::optional<runtime::TimerId> popTimer;
    std::optional<runtime::TimerId> shakeTimer;
};

// Children are created in the body, after the animated values exist, which is why the mark and
// ring callbacks check for null. The default measure picks the font by face, so texts are measured
// in the fonts they are drawn in.
StatusStripView::StatusStripView(MenuBarModel& model, runtime::Clock& clock, Animator& animator,
                                 StripCallbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_clock(clock)
    , m_animator(animator)
    , m_callbacks(std::move(callbacks))
    , m_measure([](StripTextMeasure::Face face, const QString& text) {
        using Face = StripTextMeasure::Face;
        // Box texts are always measured in the typed (DemiBold) weight, even when the placeholder
        // is drawn.
        const QFont font = face == Face::box     ? boxFont(true)
                           : face == Face::error ? errorFont()
                                                 : countdownFont();
        return QFontMetricsF(font).horizontalAdvance(text);
    })
    , m_errorOpacity(QStringLiteral("error.opacity"), 0, [this] { update(); })
    , m_markBounce(QStringLiteral("mark.bounce"), 1,
                   [this] {
                       // m_mark is null until the constructor body creates it; a value change
                       // before then is dropped.
                       if (m_mark) {
                           m_mark->setBounce(m_markBounce.value());
                       }
                   })
    , m_countdownOpacity(QStringLiteral("countdown.opacity"), 0, [this] { update(); })
    , m_countdownScale(QStringLiteral("countdown.scale"), 1, [this] { update(); })
    , m_ringOpacity(QStringLiteral("ring.opacity"), 0,
                    [this] {
                        // The ring takes opacity and scale together, so each of the two values
                        // pushes the current pair.
                        if (m_ring) {
                            m_ring->setPresence(m_ringOpacity.value(), m_ringScale.value());
                        }
                    })
    , m_ringScale(QStringLiteral("ring.scale"), 1, [this] {
        if (m_ring) {
            m_ring->setPresence(m_ringOpacity.value(), m_ringScale.value());
        }
    }) {
    PressableAccessible::install();
    // Box i follows DurationInput::allFields[i]: days, hours, minutes.
    for (int i = 0; i < 3; ++i) {
        m_boxes[i] = std::make_unique<BoxMotion>(*this, i);
    }
    // The event filter routes presses on the mark to eventFilter, which turns them into onTapIcon.
    m_mark = new ZuvuStatusMark(ZuvuState::idle, false, this);
    m_mark->installEventFilter(this);
    for (auto& area : m_boxAreas) {
        area = new StripAccessibleArea(this);
    }
    m_errorArea = new StripAccessibleArea(this);
    m_errorArea->setAccessibleName(tr("Start failed"));
    m_countdownArea = new StripAccessibleArea(this);
    // Made in reading order: assistive technologies list the parts as they were made.
    m_ring = new HoldToEndButton(
        m_clock, m_animator, false,
        [this] {
            if (m_callbacks.onHoldEnd) {
                m_callbacks.onHoldEnd();
            }
        },
        this);
    // Stays hidden until a sync finds a ring in the layout.
    m_ring->hide();

    // Each listed model signal re-runs the whole sync; the icon bounce is connected separately
    // below.
    for (const auto signal :
         {&MenuBarModel::phaseChanged, &MenuBarModel::startErrorChanged,
          &MenuBarModel::inputChanged, &MenuBarModel::focusedChanged,
          &MenuBarModel::slotsPresentChanged, &MenuBarModel::visiblePillsChanged,
          &MenuBarModel::pillsCollapsingChanged, &MenuBarModel::focusVisibleChanged,
          &MenuBarModel::pendingCountdownChanged, &MenuBarModel::focusBounceChanged,
          &MenuBarModel::rejectBounceChanged}) {
        connect(&m_model, signal, this, &StatusStripView::sync);
    }
    connect(&m_model, &MenuBarModel::iconBounceChanged, this, &StatusStripView::bounceMark);
    // Builds content, layout and size once so the strip has its width before it is first shown.
    sync();
}

// Pending step timers capture `this` and references into the box motions, so they must be
// cancelled before those go away.
StatusStripView::~StatusStripView() {
    if (m_markBounceTimer) {
        m_clock.cancel(*m_markBounceTimer);
    }
    for (auto& box : m_boxes) {
        for (auto* timer : {&box->popTimer, &box->shakeTimer}) {
            if (*timer) {
                m_clock.cancel(**timer);
            }
        }
    }
}

// The countdown text changes every second while a session runs; an unchanged pair skips the sync
// entirely.
void StatusStripView::setManagerState(bool active, const QString& countdownText) {
    if (active == m_managerActive && countdownText == m_managerCountdown) {
        return;
    }
    m_managerActive = active;
    m_managerCountdown = countdownText;
    sync();
}

void StatusStripView::setBarThickness(double thickness) {
    if (thickness != m_barThickness) {
        m_barThickness = thickness;
        sync();
    }
}

// Rounds the layout's size up, so a width of 83.2 becomes 84 and the last fraction of a pixel is
// not clipped.
QSize StatusStripView::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(m_layout.width)),
                 static_cast<int>(std::ceil(m_layout.height)));
}

// Typed values are DemiBold and placeholders Normal, both at 12 px; the strip's other texts use
// the two fonts below.
QFont StatusStripView::boxFont(bool typed) {
    QFont font;
    font.setPixelSize(12);
    font.setWeight(typed ? QFont::DemiBold : QFont::Normal);
    return font;
}

QFont StatusStripView::countdownFont() {
    QFont font;
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    return font;
}

QFont StatusStripView::errorFont() {
    QFont font;
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    return font;
}

void StatusStripView::setMeasureForTesting(StripTextMeasure::Measure measure) {
    m_measure = StripTextMeasure(std::move(measure));
    sync();
}

// Read on each call from the look environment, so a change takes effect at the next sync or
// bounce.
bool StatusStripView::reduceMotion() const {
    return LookEnvironment::lookOf(*this).reduceMotion;
}

void StatusStripView::sync() {
    // The previous content and layout are kept to detect insertions and to decide whether only the
    // countdown digits need repainting.
    const StripContent before = m_content;
    const StripLayout laidBefore = m_layout;
    const bool wasPresent = m_content.slotsPresent;
    const bool hadError = m_content.showsError;
    const bool hadCountdown = m_layout.countdown.has_value();
    const bool hadRing = m_layout.ring.has_value();
    m_content = StripContent::from(m_model, m_managerActive, m_managerCountdown);

    // The error text is measured even when no error is shown, as an empty string when there is
    // none.
    const StripTextWidths& widths =
        m_measure.widths(m_model.startError().value_or(QString()), m_content.countdownText);
    const bool reduce = reduceMotion();
    m_layout = StripLayout::make(m_content, widths, reduce, m_barThickness);

    m_mark->setReduceMotion(reduce);
    // The mark is awake or idle as the content says; the ring's position is only updated while the
    // layout has one.
    m_mark->setState(m_content.markAwake ? ZuvuState::awake : ZuvuState::idle);
    m_mark->move(m_layout.mark.rect.topLeft().toPoint());
    m_ring->model().setReduceMotion(reduce);
    if (m_layout.ring) {
        m_ring->move(m_layout.ring->rect.topLeft().toPoint());
    }
    m_ring->setVisible(m_layout.ring.has_value());
    // A new countdown grows from 0.7 and a new ring from 0.5, both from their own reference
    // points.
    syncInsertion(m_countdownOpacity, m_countdownScale, hadCountdown,
                  m_layout.countdown.has_value(), 0.7, reduce);
    syncInsertion(m_ringOpacity, m_ringScale, hadRing, m_layout.ring.has_value(), 0.5, reduce);

    // Only the step from no slots to slots counts as an insertion, which makes the boxes jump to
    // their targets rather than animate.
    syncBoxes(m_content.slotsPresent && !wasPresent, reduce);
    const double errorTarget = m_layout.error ? m_layout.error->opacity : 0;
    // The label fades in when it comes, and in and out as the phase moves while it stays.
    const bool errorInserted = m_content.showsError && !hadError;
    // A newly shown error restarts from transparent so its fade is seen even if an earlier fade
    // was cut short.
    if (errorInserted) {
        m_animator.set(m_errorOpacity, 0);
    }
    // When the error goes away, or first appears while the strip is hidden, no animation is passed
    // and the opacity jumps to its target.
    const bool errorFades = m_content.showsError && (hadError || isVisible());
    m_animator.animate(m_errorOpacity, errorTarget,
                       errorFades ? std::optional(Motion::baseOrReduced(reduce)) : std::nullopt);

    syncAccessibility();
    const QSize size = sizeHint();
    // updateGeometry lets a parent layout pick up the new size hint.
    if (this->size() != size) {
        resize(size);
        updateGeometry();
    }
    // m_reportedWidth starts empty, so the first sync always reports the width; later syncs report
    // only a change.
    if (m_reportedWidth != m_layout.width) {
        m_reportedWidth = m_layout.width;
        if (m_callbacks.onWidthChange) {
            m_callbacks.onWidthChange(m_layout.width);
        }
    }
    // A running session's countdown changes every second: when nothing else moved, only its
    // digits are drawn again, not the mark and the ring beside them.
    StripContent digitsOnly = m_content;
    // Compares the new content with the countdown text swapped back to the old one: if that equals
    // the old content and every laid-out element is unchanged, only the digits differ.
    digitsOnly.countdownText = before.countdownText;
    const bool onlyDigits =
        digitsOnly == before && m_layout.width == laidBefore.width &&
        m_layout.mark == laidBefore.mark && m_layout.boxes == laidBefore.boxes &&
        m_layout.error == laidBefore.error && m_layout.countdown == laidBefore.countdown &&
        m_layout.ring == laidBefore.ring;
    if (onlyDigits && m_layout.countdown) {
        // The countdown rect is widened by 1 px on each side and 3 px above and below, covering
        // the text rect paintCountdown grows by 2 px, then aligned outward to whole pixels.
        update(m_layout.countdown->rect.adjusted(-1, -3, 1, 3).toAlignedRect());
    } else {
        update();
    }
}

// Four cases: a part now absent is reset to transparent at full scale; a part that stays is left
// alone; a new part on a hidden strip is set fully shown at once; otherwise it fades in from 0
// and, without reduce, scales from `from` to 1.
void StatusStripView::syncInsertion(AnimatedValue& opacity, AnimatedValue& scale, bool was, bool is,
                                    double from, bool reduce) {
    if (!is) {
        m_animator.set(opacity, 0);
        m_animator.set(scale, 1);
        return;
    }
    if (was) {
        return;
    }
    // A strip not on screen yet shows its parts at once.
    if (!isVisible()) {
        m_animator.set(opacity, 1);
        m_animator.set(scale, 1);
        return;
    }
    m_animator.set(opacity, 0);
    m_animator.set(scale, reduce ? 1 : from);
    m_animator.animate(opacity, 1, Motion::baseOrReduced(reduce));
    if (!reduce) {
        m_animator.animate(scale, 1, Motion::base());
    }
}

// Two steps 0.1 s apart: squeeze to 0.86, then back to 1. The reduced path still plays its steps,
// so a running bounce is cancelled and the scale ends at 1.
void StatusStripView::bounceMark() {
    // Under Reduce Motion every step stays at 1: the mark keeps still.
    if (reduceMotion()) {
        playPhases(m_markBounce, m_markBounceTimer, {1.0, 1.0}, Motion::reduced());
    } else {
        playPhases(m_markBounce, m_markBounceTimer, {0.86, 1.0}, Motion::snappy());
    }
}

// Folding boxes use the collapse timing, every other staging the base timing, each with its
// reduced variant.
void StatusStripView::syncBoxes(bool inserted, bool reduce) {
    const Animation stage = m_content.pillsCollapsing
                                ? (reduce ? Motion::reducedCollapse() : Motion::collapse())
                                : Motion::baseOrReduced(reduce);
    for (std::size_t i = 0; i < m_boxes.size(); ++i) {
        auto& box = *m_boxes[i];
        const auto field = DurationInput::allFields[i];
        // Boxes that come in hidden take their place at once; only their staging moves.
        const std::optional<Animation> animation =
            m_layout.boxes && !inserted ? std::optional(stage) : std::nullopt;
        // The target used when the layout has no boxes, not accessible; its scale is 1 under
        // reduce and 0.55 otherwise.
        const StripElement hidden{{}, 0, reduce ? 1.0 : 0.55, {}, 0, 0, false};
        const StripElement& target = m_layout.boxes ? (*m_layout.boxes)[i] : hidden;
        m_animator.animate(box.opacity, target.opacity, animation);
        m_animator.animate(box.scale, target.scale, animation);
        m_animator.animate(box.slide, target.slide, animation);

        const bool focused = field == m_model.focused();
        // Only the focused box glows, and only while the focus is marked visible; without boxes
        // the glow snaps rather than fades.
        m_animator.animate(box.glow, focused && m_model.focusVisible() ? 1 : 0,
                           m_layout.boxes ? std::optional(Motion::baseOrReduced(reduce))
                                          : std::nullopt);
        // Only the focused box follows the counters; a box that gains or loses the focus while
        // a counter is not 0 plays once too, as its trigger moves between the counter and 0.
        const int popTrigger = focused ? m_model.focusBounce() : 0;
        // For example, with hours focused and rejectBounce going from 2 to 3, the hours trigger
        // moves 2 to 3 and shakes; if focus then moves to minutes, hours moves 3 to 0 and minutes
        // 0 to 3, so both shake once.
        const int shakeTrigger = focused ? m_model.rejectBounce() : 0;
        if (popTrigger != box.popTrigger) {
            box.popTrigger = popTrigger;
            // The trigger is recorded even when nothing plays, so a skipped pop under reduce or
            // without boxes is not played later.
            if (!reduce && m_layout.boxes) {
                playPhases(box.pop, box.popTimer, {1.06, 1.0}, Motion::snappy());
            }
        }
        if (shakeTrigger != box.shakeTrigger) {
            box.shakeTrigger = shakeTrigger;
            if (!reduce && m_layout.boxes) {
                // Three steps 0.1 s apart: 3 px one way, then the other, then back to rest.
                playPhases(box.shake, box.shakeTimer, {-3, 3, 0}, Motion::snappy());
            }
        }
    }
}

// Animates to the first step at once and schedules the rest on the clock; for {-3, 3, 0} the value
// heads to -3 now, to 3 after 0.1 s and to 0 after 0.2 s. Calling it again cancels the pending
// chain first.
void StatusStripView::playPhases(AnimatedValue& value, std::optional<runtime::TimerId>& timer,
                                 std::vector<double> steps, const Animation& animation) {
    if (timer) {
        m_clock.cancel(*timer);
        timer.reset();
    }
    if (steps.empty()) {
        return;
    }
    m_animator.animate(value, steps.front(), animation);
    steps.erase(steps.begin());
    if (!steps.empty()) {
        // The view cancels the timer when it goes, so the step never finds it gone.
        timer = m_clock.schedule(kPhaseStep, [this, &value, &timer, steps, animation] {
            // The timer has fired, so its id is cleared before the next call, which would
            // otherwise cancel a spent timer.
            timer.reset();
            playPhases(value, timer, steps, animation);
        });
    }
}

// Each box's area exists only while the layout marks that box accessible; its name is the field's
// placeholder and its description the typed value, or empty.
void StatusStripView::syncAccessibility() {
    for (std::size_t i = 0; i < m_boxAreas.size(); ++i) {
        auto* area = m_boxAreas[i];
        const auto field = DurationInput::allFields[i];
        const bool reachable = m_layout.boxes && (*m_layout.boxes)[i].accessible;
        if (reachable) {
            area->setGeometry((*m_layout.boxes)[i].rect.toAlignedRect());
            area->setAccessibleName(DurationInput::placeholder(field));
            area->setAccessibleDescription(boxText(m_model.input(), field).value_or(QString()));
        }
        area->setVisible(reachable);
    }
    if (m_layout.error) {
        m_errorArea->setGeometry(m_layout.error->rect.toAlignedRect());
    }
    m_errorArea->setVisible(m_layout.error.has_value());
    if (m_layout.countdown) {
        m_countdownArea->setGeometry(m_layout.countdown->rect.toAlignedRect());
        // While starting, the countdown reads as a starting session rather than a time.
        m_countdownArea->setAccessibleName(m_content.starting
                                               ? tr("Starting session")
                                               : tr("Time left ") + m_content.countdownText);
    }
    m_countdownArea->setVisible(m_layout.countdown.has_value());
}

// The backing fills the whole strip before anything else is drawn over it.
void StatusStripView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Appearance appearance = LookEnvironment::lookOf(*this).appearance;
    painter.fillRect(rect(), kBarBacking.resolve(appearance));
    if (m_layout.boxes) {
        // Lowest stacking first: a box sliding left passes under the ones before it.
        for (int i = 2; i >= 0; --i) {
            paintBox(painter, i);
        }
    }
    if (m_layout.error) {
        paintError(painter, appearance);
    }
    if (m_layout.countdown) {
        paintCountdown(painter, appearance);
    }
}

// Transforms apply in order: slide and shake shift horizontally, the stage's scale acts about the
// element's anchor, then the pop scales about the box's centre.
void StatusStripView::paintBox(QPainter& painter, int index) {
    const auto& element = (*m_layout.boxes)[static_cast<std::size_t>(index)];
    const auto& box = *m_boxes[static_cast<std::size_t>(index)];
    // A fully transparent box is skipped, and opacities are clamped to 0 to 1 before use.
    if (box.opacity.value() <= 0) {
        return;
    }
    const auto field = DurationInput::allFields[static_cast<std::size_t>(index)];
    painter.save();
    painter.setOpacity(std::clamp(box.opacity.value(), 0.0, 1.0));
    // A positive slide moves the box left; the shake adds its offset on top.
    painter.translate(-box.slide.value() + box.shake.value(), 0);
    // The stage's scale about the leading edge, the pop about the centre.
    painter.translate(element.anchor);
    painter.scale(box.scale.value(), box.scale.value());
    painter.translate(-element.anchor);
    const QPointF centre = element.rect.center();
    painter.translate(centre);
    painter.scale(box.pop.value(), box.pop.value());
    painter.translate(-centre);

    const QRectF rect = element.rect;
    QPainterPath shape;
    shape.addRoundedRect(rect, kBoxRadius, kBoxRadius);
    painter.fillPath(shape, kBoxFill);
    // Borders are stroked inside the edge.
    const auto border = [&](double width, const QColor& colour) {
        // With width 1.5 the path is inset 0.75 and its radius becomes 6.25, so the stroke stays
        // inside the filled shape.
        const double inset = width / 2;
        QPainterPath path;
        path.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), kBoxRadius - inset,
                            kBoxRadius - inset);
        painter.strokePath(path, QPen(colour, width));
    };
    border(0.5, QColor::fromRgbF(1, 1, 1, 0.1));
    if (box.glow.value() > 0) {
        QColor glow = Theme::accent.resolve(Appearance::dark);
        glow.setAlphaF(std::clamp(box.glow.value(), 0.0, 1.0));
        border(1.5, glow);
    }
    // Drawn after the glow, so an out-of-range value's warning border lies over the focus glow.
    if (!boxValid(m_model.input(), field)) {
        // Boxes are always dark, whatever the menu bar's appearance.
        border(1, Theme::warning.withOpacity(0.9).resolve(Appearance::dark));
    }

    const auto text = boxText(m_model.input(), field);
    painter.setFont(boxFont(text.has_value()));
    // Typed values are white; the placeholder is white at 42% opacity in the lighter font.
    painter.setPen(text ? QColor(Qt::white) : QColor::fromRgbF(1, 1, 1, 0.42));
    painter.drawText(rect, Qt::AlignCenter, text.value_or(DurationInput::placeholder(field)));
    painter.restore();
}

// The warning icon is a kErrorIcon square at the element's left, centred vertically; the text
// starts after the icon and gap, in a rect grown 2 px up and down.
void StatusStripView::paintError(QPainter& painter, Appearance appearance) {
    const auto& element = *m_layout.error;
    painter.save();
    painter.setOpacity(std::clamp(m_errorOpacity.value(), 0.0, 1.0));
    const QColor colour = Theme::warning.resolve(appearance);
    const QRectF icon(element.rect.left(), element.rect.center().y() - StripLayout::kErrorIcon / 2,
                      StripLayout::kErrorIcon, StripLayout::kErrorIcon);
    Symbols::paint(painter, Symbol::warningTriangle, icon, colour);
    painter.setFont(errorFont());
    painter.setPen(colour);
    const QRectF text =
        element.rect.adjusted(StripLayout::kErrorIcon + StripLayout::kErrorIconGap, -2, 0, 2);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, m_model.startError().value_or(""));
    painter.restore();
}

// Drawn in the text colour of the current appearance, with the opacity and scale set by
// syncInsertion.
void StatusStripView::paintCountdown(QPainter& painter, Appearance appearance) {
    const auto& element = *m_layout.countdown;
    painter.save();
    painter.setOpacity(std::clamp(m_countdownOpacity.value(), 0.0, 1.0));
    // It comes in growing from its leading edge.
    const QPointF leading(element.rect.left(), element.rect.center().y());
    painter.translate(leading);
    painter.scale(m_countdownScale.value(), m_countdownScale.value());
    painter.translate(-leading);
    painter.setFont(countdownFont());
    painter.setPen(Theme::text.resolve(appearance));
    painter.drawText(element.rect.adjusted(0, -2, 0, 2), Qt::AlignLeft | Qt::AlignVCenter,
                     m_content.countdownText);
    painter.restore();
}

bool StatusStripView::event(QEvent* event) {
    // Cached widths were taken in the old fonts; sync needs the mark, which is null until the
    // constructor body runs.
    if (event->type() == QEvent::ApplicationFontChange || event->type() == QEvent::FontChange) {
        // The texts' widths were taken in the fonts before.
        m_measure.forget();
        if (m_mark) {
            sync();
        }
    }
    if (event->type() != QEvent::ToolTip) {
        return QWidget::event(event);
    }
    // Each box tells the range it takes.
    const auto* help = static_cast<QHelpEvent*>(event);
    // A box shows its help only when it is accessible and under the pointer; anywhere else the
    // tooltip is hidden and the event is still reported as handled.
    if (m_layout.boxes) {
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& box = (*m_layout.boxes)[i];
            if (box.accessible && box.rect.contains(help->pos())) {
                QToolTip::showText(help->globalPos(),
                                   DurationInput::help(DurationInput::allFields[i]), this,
                                   box.rect.toAlignedRect());
                return true;
            }
        }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

void StatusStripView::mousePressEvent(QMouseEvent* event) {
    // Other buttons are ignored so the press travels to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPointF at = event->position();
    // A tap on an accessible box goes to onTapPill and stops there; a tap on the countdown goes to
    // onTapCountdown.
    if (m_layout.boxes) {
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& box = (*m_layout.boxes)[i];
            if (box.accessible && box.rect.contains(at)) {
                if (m_callbacks.onTapPill) {
                    m_callbacks.onTapPill(DurationInput::allFields[i]);
                }
                return;
            }
        }
    }
    if (m_layout.countdown && m_layout.countdown->rect.contains(at) && m_callbacks.onTapCountdown) {
        m_callbacks.onTapCountdown();
    }
}

// Entering and leaving report hover with true and false.
void StatusStripView::enterEvent(QEnterEvent*) {
    if (m_callbacks.onHover) {
        m_callbacks.onHover(true);
    }
}

void StatusStripView::leaveEvent(QEvent*) {
    if (m_callbacks.onHover) {
        m_callbacks.onHover(false);
    }
}

bool StatusStripView::eventFilter(QObject* watched, QEvent* event) {
    // A left press on the mark is consumed only when onTapIcon is set; otherwise it reaches the
    // mark as usual.
    if (watched == m_mark && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton && m_callbacks.onTapIcon) {
            m_callbacks.onTapIcon();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace wyndlark::ui
