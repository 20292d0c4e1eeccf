/*
 * Draws one preset length as a capsule holding a text button and a small cross. Clicking the text
 * emits makeDefault and the cross emits remove, each carrying the chip's own seconds, so receivers
 * need no reference to the chip. The default chip gets the primary fill, a halo and on-primary
 * text. The others get the cell fill and a hairline border. Colours are resolved from the look at
 * every paint, so an appearance change shows on the next repaint.
 */
#include "app/ui/settings/PresetChip.h"

#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/components/Symbols.h"
#include "app/ui/settings/PresetEdits.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace wyndlark::ui {

namespace {

// The chip's small cross, in the colour of its chip.
class ChipCross final : public QToolButton {
public:
    // `onPrimary` is the chip's isDefault: it picks the on-primary colour when the cross sits on
    // the primary fill.
    ChipCross(bool onPrimary, QWidget* parent)
        : QToolButton(parent)
        , m_onPrimary(onPrimary) {
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Appearance appearance = LookEnvironment::lookOf(*this).appearance;
        QColor colour = m_onPrimary ? Theme::onPrimary.resolve(appearance)
                                    : Theme::textSecondary.resolve(appearance);
        // On the default chip the cross keeps 70% of its colour's alpha.
        if (m_onPrimary) {
            colour.setAlphaF(colour.alphaF() * 0.7);
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 9 by 9 symbol offset by 3.5 is centred in the 16 by 16 button: 3.5 + 9 + 3.5 = 16.
        Symbols::paint(painter, Symbol::cross, QRectF(3.5, 3.5, 9, 9), colour);
    }

private:
    bool m_onPrimary;
};

} // namespace

PresetChip::PresetChip(double seconds, bool isDefault, QWidget* parent)
    : QWidget(parent)
    , m_seconds(seconds)
    , m_default(isDefault)
    , m_value(new QToolButton(this))
    , m_remove(new ChipCross(isDefault, this)) {
    const QString label = PresetEdits::compactLabel(seconds);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(6);
    m_value->setText(label);
    m_value->setAutoRaise(true);
    m_value->setToolTip(isDefault ? QStringLiteral("Default") : QStringLiteral("Make default"));
    QFont font = m_value->font();
    font.setPixelSize(13);
    font.setWeight(isDefault ? Theme::titleWeight : Theme::figureWeight);
    m_value->setFont(font);
    m_remove->setToolTip(QStringLiteral("Remove"));
    m_remove->setAccessibleName(QStringLiteral("Remove ") + label);
    row->addWidget(m_value);
    row->addWidget(m_remove);
    setMinimumHeight(28);
    // Each lambda emits the seconds fixed at construction, so the chip's meaning never changes. A
    // changed preset list builds new chips instead.
    connect(m_value, &QToolButton::clicked, this, [this] { emit makeDefault(m_seconds); });
    connect(m_remove, &QToolButton::clicked, this, [this] { emit remove(m_seconds); });
}

void PresetChip::paintEvent(QPaintEvent*) {
    const Appearance appearance = LookEnvironment::lookOf(*this).appearance;
    const QColor text =
        m_default ? Theme::onPrimary.resolve(appearance) : Theme::text.resolve(appearance);
    // The button's text colour follows the chip's fill. It is written only when it differs, so a
    // repaint does not set a palette the button already has.
    QPalette palette = m_value->palette();
    if (palette.color(QPalette::ButtonText) != text) {
        palette.setColor(QPalette::ButtonText, text);
        m_value->setPalette(palette);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The capsule is inset 2 on each side, leaving room for the halo that reaches 2 beyond it.
    // Half its height as radius gives round ends: a 28-high chip gives a 24-high capsule with
    // radius 12.
    const QRectF capsule = QRectF(rect()).adjusted(2, 2, -2, -2);
    const double radius = capsule.height() / 2;
    if (m_default) {
        QColor glow = Theme::glow.resolve(appearance);
        // The halo uses 0.6 × 0.5 = 0.3 of the glow colour's own alpha.
        glow.setAlphaF(glow.alphaF() * 0.6 * 0.5);
        QPainterPath halo;
        halo.addRoundedRect(capsule.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
        painter.fillPath(halo, glow);
    }
    QPainterPath shape;
    shape.addRoundedRect(capsule, radius, radius);
    painter.fillPath(shape, m_default ? Theme::primaryFill.resolve(appearance)
                                      : Theme::cellFill.resolve(appearance));
    if (!m_default) {
        painter.setPen(QPen(Theme::hairline.resolve(appearance), 0.5));
        painter.drawPath(shape);
    }
}

} // namespace wyndlark::ui
