/*
 * Lays out one checkable child button per value in a row, and draws a track capsule plus a
 * selection capsule behind them. A click on a segment runs through setSelection, then emits
 * selected. followSelection maps the current selection to an index, checks only that segment, and
 * animates two values, the capsule's x and width, toward that segment's geometry. paintEvent reads
 * those animated values, so the capsule moves while the children stay put. Segment geometry comes
 * from placeSegments, which runs in the constructor and again on each resize. After each
 * placement, followSelection repositions the capsule without animation.
 */
#include "app/ui/components/BrandSegmented.h"

#include "app/ui/brand/Glow.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Shapes.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/components/FocusRing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace wyndlark::ui {

namespace {

// In points, which are the views' logical pixels.
constexpr int kFontSize = 13;
constexpr double kLabelMinWidth = 44;
constexpr double kLabelPadding = 6;
constexpr double kMinHeight = 28;

// Unselected labels use the figure weight and the selected label uses the title weight. The size
// hint below always measures with the title weight.
QFont labelFont(const QFont& base, bool selected) {
    QFont font = base;
    font.setPixelSize(kFontSize);
    font.setWeight(selected ? Theme::titleWeight : Theme::figureWeight);
    return font;
}

// One segment: its label on whatever the picker draws behind it.
class Segment final : public QAbstractButton {
public:
    Segment(const QString& text, QWidget* parent)
        : QAbstractButton(parent) {
        setText(text);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // The keyboard reaches each segment with Tab; a click picks one without the focus.
        setFocusPolicy(Qt::TabFocus);
    }

    [[nodiscard]] QSize sizeHint() const override {
        // Wide enough in either weight, so the row does not shift when the selection moves.
        const QFontMetricsF metrics(labelFont(font(), true));
        const double width = std::max(kLabelMinWidth, metrics.horizontalAdvance(text()));
        const double height = std::max(kMinHeight, metrics.height());
        return QSize(static_cast<int>(std::ceil(width + 2 * kLabelPadding)),
                     static_cast<int>(std::ceil(height)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Appearance appearance = LookEnvironment::lookOf(*this).appearance;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(labelFont(font(), isChecked()));
        painter.setPen((isChecked() ? Theme::onPrimary : Theme::text).resolve(appearance));
        painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
        if (hasFocus()) {
            // On the selected segment the ring lies on the capsule drawn behind it.
            FocusRing::paint(painter, QRectF(rect()), height() / 2.0, appearance, isChecked());
        }
    }

    // Only the capsule shape accepts clicks, so points in the rectangle's corners outside the
    // rounded ends are ignored.
    [[nodiscard]] bool hitButton(const QPoint& position) const override {
        return Shapes::capsule(QRectF(rect())).contains(QPointF(position));
    }
};

} // namespace

BrandSegmented::BrandSegmented(std::vector<QVariant> values, QVariant selection, Label label,
                               bool reduceMotion, QWidget* parent)
    : QWidget(parent)
    , m_values(std::move(values))
    , m_selection(std::move(selection))
    , m_reduceMotion(reduceMotion)
    , m_capsuleX("capsuleX", 0, [this] { update(); })
    , m_capsuleWidth("capsuleWidth", 0, [this] { update(); }) {
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        auto* segment = new Segment(label(m_values[i]), this);
        // The index is captured by value, so each lambda keeps the value its segment was built
        // for. The signal is emitted even when setSelection returns early because the value was
        // already selected.
        connect(segment, &QAbstractButton::clicked, this, [this, i] {
            setSelection(m_values[i]);
            emit selected(m_values[i]);
        });
        m_segments.push_back(segment);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    placeSegments();
    // This is not animated: the capsule starts under the initial selection.
    followSelection(false);
}

std::optional<std::size_t> BrandSegmented::selectedIndex() const {
    // A duplicate value resolves to its first position.
    const auto found = std::find(m_values.begin(), m_values.end(), m_selection);
    if (found == m_values.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - m_values.begin());
}

void BrandSegmented::setSelection(const QVariant& value) {
    // Setting the current value again does nothing, so a repeated click does not restart the
    // glide.
    if (value == m_selection) {
        return;
    }
    m_selection = value;
    followSelection(true);
}

QSize BrandSegmented::sizeHint() const {
    double width = 0;
    double height = kMinHeight;
    for (const QAbstractButton* segment : m_segments) {
        width += segment->sizeHint().width();
        height = std::max(height, static_cast<double>(segment->sizeHint().height()));
    }
    // Taking the max with 1 keeps the unsigned count from wrapping when there are no segments. For
    // example, three 56 wide segments give 168 + 2×2 + 2×3 = 178.
    width += kSpacing * static_cast<double>(std::max<std::size_t>(m_segments.size(), 1) - 1);
    return QSize(static_cast<int>(std::ceil(width + 2 * kPadding)),
                 static_cast<int>(std::ceil(height + 2 * kPadding)));
}

void BrandSegmented::placeSegments() {
    double x = kPadding;
    for (QAbstractButton* segment : m_segments) {
        const QSize size = segment->sizeHint();
        // Each segment is centred vertically in the picker's current height. A resize therefore
        // re-runs placement.
        const double y = (height() - size.height()) / 2.0;
        segment->setGeometry(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                             size.width(), size.height());
        x += size.width() + kSpacing;
    }
}

void BrandSegmented::resizeEvent(QResizeEvent*) {
    placeSegments();
    followSelection(false);
}

void BrandSegmented::followSelection(bool animated) {
    const auto index = selectedIndex();
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        // An absent index compares unequal to every i, so no segment is checked.
        m_segments[i]->setChecked(index == i);
    }
    if (!index) {
        m_capsuleShown = false;
        update();
        return;
    }
    const QRect frame = m_segments[*index]->geometry();
    Animator& animator = LookEnvironment::of(*this).animator();
    // A capsule that was not shown appears where it belongs instead of gliding in, and so does
    // one of a picker not on screen yet.
    const bool glide = animated && m_capsuleShown && !m_reduceMotion && isVisible();
    const std::optional<Animation> animation =
        glide ? std::optional(Motion::snappy()) : std::nullopt;
    // Both values get the same animation, so the capsule's position and width arrive together.
    animator.animate(m_capsuleX, frame.x(), animation);
    animator.animate(m_capsuleWidth, frame.width(), animation);
    m_capsuleShown = true;
    update();
}

void BrandSegmented::paintEvent(QPaintEvent*) {
    const Appearance appearance = LookEnvironment::lookOf(*this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF whole(rect());
    painter.fillPath(Shapes::capsule(whole), Theme::track.resolve(appearance));
    if (!m_capsuleShown || m_segments.empty()) {
        return;
    }
    // Every capsule position uses the first segment's height.
    const double segmentHeight = m_segments.front()->height();
    const QRectF chosen(m_capsuleX.value(), (height() - segmentHeight) / 2, m_capsuleWidth.value(),
                        segmentHeight);
    const QPainterPath shape = Shapes::capsule(chosen);
    // The glow and capsule are painted here, under the child segments, which paint their labels
    // afterwards on top.
    Glow::paint(painter, shape, Theme::glow.withOpacity(0.6).resolve(appearance), 4);
    painter.fillPath(shape, Theme::primaryFill.resolve(appearance));
}

} // namespace wyndlark::ui
