/*
 * Draws a line edit inside custom chrome: a rounded fill and a stroked border, with a glow that
 * grows as focus rises. Focus-in and focus-out events start an animation of m_focus, and each
 * animation step calls update(). paintEvent then turns the current focus value into the border's
 * width, its colour mix and the halo's opacity. After that, QLineEdit paints its text on top.
 */
#include "app/ui/components/BrandField.h"

#include "app/ui/brand/Glow.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Shapes.h"
#include "app/ui/brand/Theme.h"
#include "platform/LookSettings.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>

namespace wyndlark::ui {

namespace {

constexpr int kTextPadding = 10;
constexpr int kMinHeight = 28;

} // namespace

BrandField::BrandField(QWidget* parent)
    : QLineEdit(parent)
    , m_focus("focus", 0, [this] { update(); }) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // These margins reserve the halo's room around the chrome, so contentsRect() is the chrome
    // rectangle in paintEvent.
    setContentsMargins(kHaloMargin, kHaloMargin, kHaloMargin, kHaloMargin);
    setTextMargins(kTextPadding, 0, kTextPadding, 0);
    QPalette palette = this->palette();
    // The base colour is transparent so that QLineEdit's own background does not cover the chrome
    // drawn before it.
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
}

QSize BrandField::sizeHint() const {
    QSize size = QLineEdit::sizeHint();
    // The minimum is the chrome's height plus the halo margin above and below: 28 + 8 = 36.
    size.setHeight(std::max(size.height(), kMinHeight + 2 * kHaloMargin));
    return size;
}

QSize BrandField::minimumSizeHint() const {
    QSize size = QLineEdit::minimumSizeHint();
    size.setHeight(std::max(size.height(), kMinHeight + 2 * kHaloMargin));
    return size;
}

void BrandField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    followFocus(true);
}

void BrandField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    followFocus(false);
}

void BrandField::followFocus(bool focused) {
    const bool reduceMotion = platform::LookSettings::read().reduceMotion;
    LookEnvironment::of(*this).animator().animate(m_focus, focused ? 1 : 0,
                                                  Motion::baseOrReduced(reduceMotion));
}

void BrandField::paintEvent(QPaintEvent* event) {
    const Look look = LookEnvironment::lookOf(*this);
    // Clamped so that the width stays between 0.5 and 1.5 and the colour mix stays between the two
    // theme colours.
    const double focus = std::clamp(m_focus.value(), 0.0, 1.0);
    {
        // The painter lives in its own block, so it is destroyed before QLineEdit::paintEvent
        // opens another painter on the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF chrome = QRectF(contentsRect());
        // The border lies inside the chrome, 0.5 wide without focus and 1.5 with it.
        const double width = 0.5 + focus;
        // At half focus the width is 1.0. The stroke's centre line is then inset by 0.5 and its
        // radius is 8.5, so the outer edge meets the chrome's edge at radius 9.
        const QRectF inside = chrome.adjusted(width / 2, width / 2, -width / 2, -width / 2);
        QPainterPathStroker stroker;
        stroker.setWidth(width);
        const QPainterPath border =
            stroker.createStroke(Shapes::rounded(inside, kRadius - width / 2));
        // The halo falls from what is opaque: the border, hardly the faint fill.
        Glow::paint(painter, border, Theme::glow.withOpacity(0.5 * focus).resolve(look.appearance),
                    4);
        painter.fillPath(Shapes::rounded(chrome, kRadius),
                         Theme::cellFill.resolve(look.appearance));
        painter.fillPath(border, Shapes::mix(Theme::hairline.resolve(look.appearance),
                                             Theme::accent.resolve(look.appearance), focus));
    }
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, Theme::text.resolve(look.appearance));
    palette.setColor(QPalette::PlaceholderText, Theme::textSecondary.resolve(look.appearance));
    // The palette is only set when it differs, because setting a palette schedules another paint
    // and would otherwise repeat on every frame.
    if (palette != this->palette()) {
        setPalette(palette);
    }
    QLineEdit::paintEvent(event);
}

} // namespace wyndlark::ui
