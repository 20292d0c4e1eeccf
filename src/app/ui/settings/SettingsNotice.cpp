/*
 * Draws a warning row: a word-wrapped, plain-text label indented past a square at its left, where
 * each paint draws a warning triangle in the theme's warning colour for the widget's current
 * appearance and gives the label that same colour.
 */
#include "app/ui/settings/SettingsNotice.h"

#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/components/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>

namespace wyndlark::ui {

namespace {
constexpr int kSymbol = 12;
constexpr int kSpacing = 4;
} // namespace

SettingsNotice::SettingsNotice(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(new QLabel(text, this)) {
    auto* row = new QHBoxLayout(this);
    // The left margin, 12 plus 4 = 16, keeps the text clear of the triangle painted at x 0.
    row->setContentsMargins(kSymbol + kSpacing, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_text, 1);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    QFont font = m_text->font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    m_text->setFont(font);
    setAccessibleName(text);
}

void SettingsNotice::setText(const QString& text) {
    m_text->setText(text);
    setAccessibleName(text);
}

void SettingsNotice::paintEvent(QPaintEvent*) {
    const QColor colour = Theme::warning.resolve(LookEnvironment::lookOf(*this).appearance);
    QPalette palette = m_text->palette();
    // Set only when the colour differs, so a paint with an unchanged appearance leaves the label's
    // palette untouched.
    if (palette.color(QPalette::WindowText) != colour) {
        palette.setColor(QPalette::WindowText, colour);
        m_text->setPalette(palette);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // On the first line's baseline, as the text beside it.
    const int line = m_text->fontMetrics().height();
    Symbols::paint(painter, Symbol::warningTriangle,
                   QRectF(0, (line - kSymbol) / 2.0, kSymbol, kSymbol), colour);
}

} // namespace wyndlark::ui
