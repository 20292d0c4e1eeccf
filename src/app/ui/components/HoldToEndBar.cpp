/*
 * Draws the end-session bar and turns left-button presses, moves and releases into the model's
 * drag calls, and Return or Space into its activate. The model's change callback repaints the bar,
 * which fills from the leading edge by the model's progress; focus changes repaint it for the
 * ring.
 */
#include "app/ui/components/HoldToEndBar.h"

#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Shapes.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/components/FocusRing.h"
#include "app/ui/components/PressableAccessible.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace wyndlark::ui {

namespace {

// In points, which are the views' logical pixels.
constexpr int kFontSize = 13;
constexpr double kLabelPadding = 16;

// Return and Space act on the focused bar; with Control, Alt or Meta they are shortcuts.
bool activates(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Space) &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

HoldToEndBar::HoldToEndBar(runtime::Clock& clock, Animator& animator, bool reduceMotion,
                           std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_model(clock, animator, reduceMotion, std::move(action), [this] { update(); }) {
    // Before anything names the bar: assistive technologies keep the first interface they get.
    PressableAccessible::install();
    QFont label = font();
    label.setPixelSize(kFontSize);
    label.setWeight(QFont::DemiBold);
    setFont(label);
    // Stretches across its row but keeps the fixed 44 pt height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // StrongFocus lets both Tab and a click give it the focus.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("End session"));
    setAccessibleDescription(tr("Press and hold, or activate to end"));
}

QSize HoldToEndBar::sizeHint() const {
    // At least 240 wide, wider if the label with its padding needs more.
    return QSize(240, kHeight).expandedTo(minimumSizeHint());
}

QSize HoldToEndBar::minimumSizeHint() const {
    const QFontMetricsF metrics(font());
    // The label's advance plus 16 on each side, rounded up: an advance of 70.3 gives 103.
    return QSize(static_cast<int>(
                     std::ceil(metrics.horizontalAdvance(tr("Hold to end")) + 2 * kLabelPadding)),
                 kHeight);
}

void HoldToEndBar::paintEvent(QPaintEvent*) {
    const Appearance appearance = LookEnvironment::lookOf(*this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF whole(rect());
    const QPainterPath outline = Shapes::rounded(whole, kRadius);
    painter.fillPath(outline, Theme::cellFill.resolve(appearance));

    // Clamped to 0–1 so the fill never runs past the bar's width.
    const double progress = std::clamp(m_model.progress(), 0.0, 1.0);
    if (progress > 0) {
        painter.save();
        painter.setClipPath(outline);
        // Right to left the fill grows from the right edge: width 240 at progress 0.25 fills 60
        // starting at x 180.
        const double leading = layoutDirection() == Qt::RightToLeft
                                   ? whole.right() - progress * whole.width()
                                   : whole.left();
        painter.fillPath(
            Shapes::rounded(QRectF(leading, whole.top(), progress * whole.width(), whole.height()),
                            kRadius),
            Theme::holdFill.resolve(appearance));
        painter.restore();
    }

    if (hasFocus()) {
        FocusRing::paint(painter, whole, kRadius, appearance);
    }

    // The label comes last so it reads over both the fill and the ring.
    painter.setPen(Theme::text.resolve(appearance));
    painter.setFont(font());
    painter.drawText(whole, Qt::AlignCenter, tr("Hold to end"));
}

bool HoldToEndBar::event(QEvent* event) {
    // The window's own Return (the panel's Start) would take the key before the bar sees it.
    if (event->type() == QEvent::ShortcutOverride && activates(*static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt deliver the key as an ordinary key press to
        // keyPressEvent.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void HoldToEndBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // Ignored so other buttons go on to the parent.
        event->ignore();
        return;
    }
    // The first call of a press begins the hold; the model ignores later ones.
    m_model.dragChanged();
}

void HoldToEndBar::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        m_model.dragChanged();
    }
}

void HoldToEndBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The release arrives here even off the bar, since Qt keeps delivering the pointer to the
        // widget that took the press.
        m_model.dragEnded();
    }
}

void HoldToEndBar::keyPressEvent(QKeyEvent* event) {
    if (!activates(*event)) {
        // Other keys, Tab among them, keep their usual handling.
        QWidget::keyPressEvent(event);
        return;
    }
    // A key held down is one press: its repeats must not end a session started meanwhile.
    if (!event->isAutoRepeat()) {
        m_model.activate();
    }
    event->accept();
}

void HoldToEndBar::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Repaints so the focus ring appears or goes.
    update();
}

void HoldToEndBar::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

} // namespace wyndlark::ui
