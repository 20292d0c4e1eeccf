/*
 * Draws the panel's timer card: a ring for the share of the session still to run, with either a
 * title and caption or a loading orb at its centre, and a column of text lines beside it. Each
 * refresh reads a new PanelSnapshot through the supplied function, animates the ring toward the
 * new fraction, shows the orb only while a start is in flight, and asks for a new layout only when
 * the text's height changes. While the card is visible, a clock tick calls refresh again and
 * again; hiding the card cancels the tick and showing it starts the tick again. Measuring and
 * painting both build their lines through lines(), so the height and the drawing agree.
 */
#include "app/ui/panel/PanelTimerCard.h"

#include "app/ui/brand/Glow.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/components/UnitSpacing.h"
#include "app/ui/orb/OrbeMotor.h"
#include "app/ui/orb/ZuvuOrb.h"
#include "runtime/MainThread.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPointer>
#include <QTextLayout>
#include <cmath>
#include <memory>

namespace wyndlark::ui {

namespace {

// The gap between the ring and the text column, and between consecutive text lines.
constexpr double kSpacing = 16;
constexpr double kLineSpacing = 4;
// The end line starts at 14 px and shrinks one pixel at a time, down to 11, until it fits on one
// line.
constexpr int kEndsSize = 14;
constexpr int kEndsMinimumSize = 11;

// Lays `layout` out in lines no wider than `width`, breaking between words where it can and inside
// a word wider than a line (a long network name) where it must. Gives the height it takes.
double layOut(QTextLayout& layout, double width) {
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double height = 0;
    layout.beginLayout();
    // Each line is placed directly under the previous one; the summed height is what both
    // heightForWidth and paintEvent rely on.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

} // namespace

// The ring fraction is an animated value whose change callback repaints the card. m_now is seeded
// here so that time-based values have a date before the first refresh.
PanelTimerCard::PanelTimerCard(std::function<PanelSnapshot()> read, runtime::Clock& clock,
                               QWidget* parent)
    : QWidget(parent)
    , m_read(std::move(read))
    , m_clock(clock)
    , m_now(clock.now())
    , m_fraction(QStringLiteral("ring"), 0, [this] { update(); }) {
    runtime::assertMainThread();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The orb is created hidden; refresh shows it only while the snapshot says a start is in
    // flight.
    m_orb = new ZuvuOrb(ZuvuOrb::Options{52, OrbPhase::loading, 1.75, false}, clock,
                        OrbeMotor::shared(), this);
    m_orb->hide();
    m_snapshot = m_read();
    // The first drawing shows the ring where it stands, without sweeping in from empty.
    LookEnvironment::of(*this).animator().set(m_fraction, m_snapshot.ringFraction(m_now));
    // Only the first drawing is prepared here; the tick starts in showEvent, so a card that is
    // never shown runs no clock.
    refresh();
}

// A tick still pending is cancelled. The callback's QPointer guard also covers a tick that fires
// late.
PanelTimerCard::~PanelTimerCard() {
    if (m_tick) {
        m_clock.cancel(*m_tick);
    }
}

void PanelTimerCard::refresh() {
    m_now = m_clock.now();
    m_snapshot = m_read();
    const Look look = LookEnvironment::lookOf(*this);
    const double fraction = m_snapshot.ringFraction(m_now);
    // With reduced motion the ring jumps to the new value; otherwise it moves linearly toward it
    // over one second.
    LookEnvironment::of(*this).animator().animate(
        m_fraction, fraction,
        look.reduceMotion ? std::nullopt
                          : std::optional<Animation>(Animation::linear(runtime::Seconds(1))));
    m_orb->setVisible(m_snapshot.isStarting);
    placeOrb();
    setAccessibleName(m_snapshot.timerAccessibility(m_now, QLocale()));
    // The panel lays out again only when the card's lines take another height.
    const int height = heightForWidth(sizeHint().width());
    // m_laidOutHeight remembers the last height reported, so updateGeometry, which makes the
    // parent lay out again, runs only on a real change and not on every tick.
    if (height != m_laidOutHeight) {
        m_laidOutHeight = height;
        updateGeometry();
    }
    update();
}

// The handle is cleared first, because scheduleTick does nothing while a tick is pending.
void PanelTimerCard::tick() {
    m_tick.reset();
    refresh();
    scheduleTick();
}

void PanelTimerCard::scheduleTick() {
    if (m_tick) {
        return;
    }
    // A tick that fires after the card is destroyed finds the pointer null and does nothing.
    const QPointer<PanelTimerCard> self(this);
    m_tick = m_clock.schedule(kTick, [self] {
        if (self) {
            self->tick();
        }
    });
}

// The card refreshes at once on showing, since its values may be stale from the time it was
// hidden.
void PanelTimerCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
    scheduleTick();
}

void PanelTimerCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The card keeps no clock running while nobody sees it.
    if (m_tick) {
        m_clock.cancel(*m_tick);
        m_tick.reset();
    }
}

void PanelTimerCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOrb();
}

// Centres the orb on the ring, whose square sits at x 0 and is centred vertically; a change of
// height moves that centre, so resizes call this as well.
void PanelTimerCard::placeOrb() {
    const QPointF centre(kRing / 2, height() / 2.0);
    m_orb->move(static_cast<int>(std::lround(centre.x() - m_orb->width() / 2.0)),
                static_cast<int>(std::lround(centre.y() - m_orb->height() / 2.0)));
}

QFont PanelTimerCard::sized(int size, QFont::Weight weight) const {
    QFont font = this->font();
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

// Order: the end line, the detail line, the optional update-ready line, then the shown details.
// The width only decides how far the end line shrinks; wrapping is left to layOut.
std::vector<PanelTimerCard::Line> PanelTimerCard::lines(double width) const {
    std::vector<Line> lines;
    const auto add = [&lines](const QString& text, int size, QFont::Weight weight, bool secondary) {
        lines.push_back({UnitSpacing::keepTogether(text), size, weight, secondary});
    };
    // The end time reads at a glance on one line: where a wide font would break it, it is drawn
    // a little smaller instead.
    const QString ends = UnitSpacing::keepTogether(m_snapshot.endsLine(m_now, QLocale()));
    int size = kEndsSize;
    // Example: if the text is too wide at 14 px, the loop tries 13 and 12 and stops at 11, after
    // which layOut wraps what still does not fit.
    while (size > kEndsMinimumSize &&
           QFontMetricsF(sized(size, Theme::titleWeight)).horizontalAdvance(ends) > width) {
        --size;
    }
    add(ends, size, Theme::titleWeight, false);
    add(m_snapshot.detailLine(QStringLiteral(" \u00B7 ")), 12, Theme::bodyWeight, true);
    if (const auto ready = m_snapshot.updateReadyLine()) {
        add(*ready, 11, Theme::bodyWeight, true);
    }
    for (const QString& detail : m_snapshot.shownDetails()) {
        add(detail, 11, Theme::bodyWeight, true);
    }
    return lines;
}

// The room left beside the ring and the gap, never below 40 px, so a very narrow card still gets a
// usable text column.
double PanelTimerCard::textWidth(int width) const {
    return std::max(width - kRing - kSpacing, 40.0);
}

// The lines are measured exactly as paintEvent lays them out, with spacing only between lines; the
// result is at least the ring's height, rounded up to whole pixels.
int PanelTimerCard::heightForWidth(int width) const {
    const double available = textWidth(width);
    double height = 0;
    for (const Line& line : lines(available)) {
        QTextLayout layout(line.text, sized(line.size, line.weight));
        height += (height > 0 ? kLineSpacing : 0) + layOut(layout, available);
    }
    return static_cast<int>(std::ceil(std::max(height, kRing)));
}

QSize PanelTimerCard::sizeHint() const {
    // The panel's 344 less its padding and the card's.
    const int width = this->width() > 0 ? this->width() : 344 - 32 - 28;
    return {width, heightForWidth(width)};
}

void PanelTimerCard::paintEvent(QPaintEvent*) {
    const Look look = LookEnvironment::lookOf(*this);
    const Appearance appearance = look.appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The ring, centred vertically in the card.
    const double top = (height() - kRing) / 2;
    // The rectangle is inset by half the stroke width, so the ring's stroke stays inside its
    // square.
    const QRectF ring =
        QRectF(0, top, kRing, kRing)
            .adjusted(kRingWidth / 2, kRingWidth / 2, -kRingWidth / 2, -kRingWidth / 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::track.resolve(appearance), kRingWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(ring);
    // The clamp keeps the arc between nothing and one full turn, whatever value the animation
    // holds.
    const double fraction = std::clamp(m_fraction.value(), 0.0, 1.0);
    if (fraction > 0) {
        // From 12 o'clock, clockwise.
        QPainterPath arc;
        arc.arcMoveTo(ring, 90);
        arc.arcTo(ring, 90, -360 * fraction);
        // The stroker turns the arc into a filled outline with round ends, so the glow and the
        // fill use the same shape.
        QPainterPathStroker stroker;
        stroker.setWidth(kRingWidth);
        stroker.setCapStyle(Qt::RoundCap);
        const QPainterPath stroke = stroker.createStroke(arc);
        Glow::paint(painter, stroke, Theme::glow.resolve(appearance), 8);
        painter.fillPath(stroke, Theme::accent.resolve(appearance));
    }

    // The centre: the title over its caption, unless the orb stands there.
    if (!m_snapshot.isStarting) {
        // The countdown uses a 20 px title while a session runs; the idle preset label uses 24 px.
        const QFont title =
            sized(m_snapshot.isActive() ? 20 : 24, static_cast<QFont::Weight>(Theme::figureWeight));
        const QFont caption = sized(11, Theme::bodyWeight);
        const QFontMetricsF titleMetrics(title);
        const QFontMetricsF captionMetrics(caption);
        // The title, a 2 px gap and the caption form one block, centred vertically inside the
        // ring's square.
        const double block = titleMetrics.height() + 2 + captionMetrics.height();
        const double y = top + (kRing - block) / 2;
        painter.setFont(title);
        painter.setPen(Theme::text.resolve(appearance));
        painter.drawText(QRectF(0, y, kRing, titleMetrics.height()), Qt::AlignCenter,
                         m_snapshot.ringTitle(QLocale()));
        painter.setFont(caption);
        painter.setPen(Theme::textSecondary.resolve(appearance));
        painter.drawText(QRectF(0, y + titleMetrics.height() + 2, kRing, captionMetrics.height()),
                         Qt::AlignCenter, m_snapshot.ringCaption());
    }

    // The lines beside it, centred as a block.
    const double left = kRing + kSpacing;
    const double available = textWidth(width());
    // Every line is laid out before any is drawn, because the block's total height is needed to
    // centre it.
    struct Placed {
        std::unique_ptr<QTextLayout> layout;
        bool secondary;
        double top;
    };
    std::vector<Placed> placed;
    double height = 0;
    for (const Line& line : lines(available)) {
        auto layout = std::make_unique<QTextLayout>(line.text, sized(line.size, line.weight));
        height += placed.empty() ? 0 : kLineSpacing;
        const double top = height;
        height += layOut(*layout, available);
        placed.push_back({std::move(layout), line.secondary, top});
    }
    // The offset never goes negative, so text taller than the card starts at its top edge.
    const double offset = std::max((this->height() - height) / 2, 0.0);
    for (const Placed& line : placed) {
        painter.setPen((line.secondary ? Theme::textSecondary : Theme::text).resolve(appearance));
        line.layout->draw(&painter, QPointF(left, line.top + offset));
    }
}

} // namespace wyndlark::ui
